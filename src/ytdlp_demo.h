// The demonstration data: a fictitious preview, five queue items in every interesting state, their
// logs and a console (ytdlp_seed_demo_data), and the six procedural thumbnails that go with them.
#pragma once
#include <cstdint>
#include <string>

#include "ytdlp.h"

namespace vantle {

struct Thumbnail_Cache;

// The preview's watch-page address; the URL bar shows it in a demonstration run.
extern const char* const ytdlp_demo_staging_url;

// Replaces the downloader's preview, queue and console with the demonstration data and sets the
// next item id to 106. Takes the lock itself. output_dir is the configured download folder.
void ytdlp_seed_demo_data(Downloader& d, const std::string& output_dir);

// One demo picture: the thumbnail key and its three colours (red, green, blue).
struct Demo_Art {
    const char* key;
    uint8_t colour_a[3];
    uint8_t colour_b[3];
    uint8_t colour_c[3];
};
inline constexpr int ytdlp_demo_art_count = 6;
extern const Demo_Art ytdlp_demo_art[ytdlp_demo_art_count];

// UI thread: paints the six pictures into the cache, in table order.
void ytdlp_seed_demo_thumbnails(Thumbnail_Cache& cache);

}  // namespace vantle
