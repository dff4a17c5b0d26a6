// Files of assets/ embedded into the program at build time (see cmake/embed_assets.cmake).
#pragma once
#include <cstddef>

namespace vantle {
extern const unsigned char asset_vantle_icon[];
extern const size_t asset_vantle_icon_size;
}
