// The thumbnail decoder: any bytes as a fetched preview picture. Kept reproducers of the decoder we
// used before (stb_image) are in regressions/thumbnail/.
// fuzz-seeds: ../shared/fixtures/hostile/thumb-*
#include <cstdint>

#include "thumbnail.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vantle::Thumb_Decode_Result r = vantle::_thumb_decode_body(data, size);
    if (r.ok) {
        // Every pixel is there: reading all of them finds any short buffer.
        volatile uint8_t sum = 0;
        const size_t bytes = (size_t)r.width * (size_t)r.height * 4;
        for (size_t i = 0; i < bytes; i += 61) sum = sum + r.pixels[i];
        sum = sum + r.pixels[bytes - 1];
    }
    vantle::_free_decode_pixels(r.pixels, r.pixels_from_stb);
    return 0;
}
