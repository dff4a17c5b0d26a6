// The settings reader: any bytes as a vantle.ini, read leniently; what it gives is written back and
// read again unchanged. The output template check sees the bytes too.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    vantle::config_template_is_safe(text);
    const vantle::Config cfg = vantle::config_from_text(text);
    const std::string written = vantle::config_format(cfg);
    const vantle::Config again = vantle::config_from_text(written);
    if (vantle::config_format(again) != written) std::abort();  // a saved file must read back as saved
    if (!vantle::config_template_is_safe(again.output_template)) std::abort();
    return 0;
}
