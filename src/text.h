// Text helpers shared across modules: one strict UTF-8 decoder, the Unicode white-space test and
// ASCII case folding (names, switches, hosts and file names are compared without case).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantle {

// Decodes the character starting at s[i] into cp; returns its length in bytes, or 0 when the
// bytes there are not well-formed UTF-8 (truncated, overlong, a surrogate or beyond U+10FFFF).
inline size_t utf8_decode(std::string_view s, size_t i, uint32_t& cp) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    if (i >= s.size()) return 0;
    unsigned char c = byte(i);
    size_t len;
    uint32_t v, min;
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    if ((c & 0xE0) == 0xC0) { len = 2; v = c & 0x1F; min = 0x80; }
    else if ((c & 0xF0) == 0xE0) { len = 3; v = c & 0x0F; min = 0x800; }
    else if ((c & 0xF8) == 0xF0) { len = 4; v = c & 0x07; min = 0x10000; }
    else return 0;
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; k++) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        v = (v << 6) | (byte(i + k) & 0x3F);
    }
    if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    cp = v;
    return len;
}

// White space as Unicode defines it (the ASCII controls, NEL, NBSP, the general-punctuation spaces,
// line and paragraph separators, ideographic space).
inline bool utf8_is_space(uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// ASCII letters in lower case; every other byte (UTF-8 sequences included) is kept.
inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

inline std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

inline bool ascii_equals_ignore_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

}  // namespace vantle
