// yt-dlp's JSON as Python writes it, made acceptable to simdjson without losing the preview:
// Python prints integers of any size and, for bytes it could not decode, lone surrogate escapes
// ("\udcff"); simdjson refuses both, and with them the whole inspection.
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "text.h"
#include "ytdlp_json.h"

namespace vantle {

namespace {

constexpr const char* _replacement_utf8 = "\xEF\xBF\xBD";

bool _is_digit(char c) { return c >= '0' && c <= '9'; }

// Four hex digits at text[at..at+4) as a code unit.
bool _hex4(std::string_view text, size_t at, uint32_t& out) {
    if (at + 4 > text.size()) return false;
    out = 0;
    for (size_t k = at; k < at + 4; k++) {
        const char c = text[k];
        const uint32_t v = _is_digit(c) ? uint32_t(c - '0')
                           : (c >= 'a' && c <= 'f') ? uint32_t(c - 'a' + 10)
                           : (c >= 'A' && c <= 'F') ? uint32_t(c - 'A' + 10)
                                                    : 16u;
        if (v > 15) return false;
        out = out * 16 + v;
    }
    return true;
}

// Copies the string starting at text[i] (its opening quote) into out; returns the index after it.
// A surrogate escape without its partner becomes "\ufffd", a malformed UTF-8 byte U+FFFD.
size_t _copy_string(std::string_view text, size_t i, std::string& out) {
    out += text[i++];
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            out += c;
            return i + 1;
        }
        if (c == '\\') {
            uint32_t unit = 0, low = 0;
            if (i + 1 < text.size() && text[i + 1] == 'u' && _hex4(text, i + 2, unit) && unit >= 0xD800 &&
                unit <= 0xDFFF) {
                const bool paired = unit <= 0xDBFF && i + 11 < text.size() && text[i + 6] == '\\' &&
                                    text[i + 7] == 'u' && _hex4(text, i + 8, low) && low >= 0xDC00 && low <= 0xDFFF;
                if (paired) {
                    out.append(text.substr(i, 12));
                    i += 12;
                } else {
                    out += "\\ufffd";
                    i += 6;
                }
                continue;
            }
            out.append(text.substr(i, i + 1 < text.size() ? 2 : 1));
            i += 2;
            continue;
        }
        if ((unsigned char)c < 0x80) {
            out += c;
            i++;
            continue;
        }
        uint32_t cp = 0;
        const size_t len = utf8_decode(text, i, cp);
        if (len == 0) {
            out += _replacement_utf8;
            i++;
        } else {
            out.append(text.substr(i, len));
            i += len;
        }
    }
    return i;
}

// An integer token simdjson can hold: int64 when negative, uint64 otherwise.
bool _integer_fits(std::string_view token) {
    const bool negative = !token.empty() && token[0] == '-';
    std::string_view digits = negative ? token.substr(1) : token;
    uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (ec != std::errc() || end != digits.data() + digits.size()) return false;
    return !negative || magnitude <= uint64_t(INT64_MAX) + 1;
}

}  // namespace

std::string _json_lenient_copy(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            i = _copy_string(text, i, out);
            continue;
        }
        if (c == '-' || _is_digit(c)) {
            size_t end = i + 1;
            bool integer = true;
            while (end < text.size() && (_is_digit(text[end]) || text[end] == '.' || text[end] == 'e' ||
                                         text[end] == 'E' || text[end] == '+' || text[end] == '-')) {
                if (!_is_digit(text[end])) integer = false;
                end++;
            }
            const std::string_view token = text.substr(i, end - i);
            // Too large for 64 bits: read as absent, like a missing member.
            if (integer && token != "-" && !_integer_fits(token)) out += "null";
            else out.append(token);
            i = end;
            continue;
        }
        out += c;
        i++;
    }
    return out;
}

}  // namespace vantle
