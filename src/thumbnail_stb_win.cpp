// stb_image's implementation for Windows builds, which have no Debian libstb to link; elsewhere the
// system library provides it.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#include <stb_image.h>
