// Build-time tool: writes the program icon at another size, for the icon theme's fixed-size folders.
// Usage: icon_resize IN.png SIZE OUT.png
#include <stb_image.h>
#include <stb_image_resize.h>
#include <stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s IN.png SIZE OUT.png\n", argv[0]);
        return 2;
    }
    const int size = std::atoi(argv[2]);
    if (size < 1 || size > 1024) {
        std::fprintf(stderr, "icon_resize: bad size %s\n", argv[2]);
        return 2;
    }
    int w = 0, h = 0, channels = 0;
    unsigned char* in = stbi_load(argv[1], &w, &h, &channels, 4);
    if (!in) {
        std::fprintf(stderr, "icon_resize: cannot read %s: %s\n", argv[1], stbi_failure_reason());
        return 1;
    }
    std::vector<unsigned char> out(size_t(size) * size_t(size) * 4);
    // Filtered in linear light with the colour weighted by alpha, so the soft edge keeps its colour.
    const int ok = stbir_resize_uint8_srgb(in, w, h, 0, out.data(), size, size, 0, 4, 3, 0);
    stbi_image_free(in);
    if (!ok || !stbi_write_png(argv[3], size, size, 4, out.data(), size * 4)) {
        std::fprintf(stderr, "icon_resize: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
