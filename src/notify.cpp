// The notification text rules every system shares.
#include "notify.h"

#include "text.h"

namespace vantle {

// Builds the output one decoded character at a time, escaping each before measuring it, so the
// byte limit covers the escaped form and no entity is cut in half.
std::string notify_clean_text(std::string_view text, size_t max_bytes, bool markup) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        uint32_t cp = 0xFFFD;
        const size_t len = utf8_decode(text, i, cp);
        std::string_view piece = len ? text.substr(i, len) : std::string_view("\xEF\xBF\xBD");
        // An undecodable byte advances by one, so the loop still ends.
        i += len ? len : 1;
        if ((cp < 0x20 && cp != '\n') || cp == 0x7F) continue;
        if (markup && cp == '&') piece = "&amp;";
        else if (markup && cp == '<') piece = "&lt;";
        else if (markup && cp == '>') piece = "&gt;";
        if (out.size() + piece.size() > max_bytes) break;
        out += piece;
    }
    return out;
}

}  // namespace vantle
