// Notification text: any bytes (a media title, yt-dlp's reason) made into what a notification
// carries, plain and as markup; the result is well-formed UTF-8 within the limit, without control
// characters but line breaks, and as markup holds no bare < or > and only our three entities.
#include <cstdint>
#include <string>
#include <string_view>

#include "notify.h"
#include "text.h"

namespace {

void _check(const std::string& out, size_t max, bool markup) {
    if (out.size() > max) __builtin_trap();
    for (size_t i = 0; i < out.size();) {
        uint32_t cp = 0;
        const size_t len = vantle::utf8_decode(out, i, cp);
        if (len == 0) __builtin_trap();
        if ((cp < 0x20 && cp != '\n') || cp == 0x7F) __builtin_trap();
        if (markup && (cp == '<' || cp == '>')) __builtin_trap();
        if (markup && cp == '&') {
            const std::string_view rest = std::string_view(out).substr(i);
            if (rest.rfind("&amp;", 0) != 0 && rest.rfind("&lt;", 0) != 0 && rest.rfind("&gt;", 0) != 0)
                __builtin_trap();
        }
        i += len;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t max = data[0];  // small limits reach the cut at every character length
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    for (bool markup : {false, true}) _check(vantle::notify_clean_text(text, max, markup), max, markup);
    return 0;
}
