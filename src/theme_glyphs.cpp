// The glyph list every font is built from: Latin, punctuation, jamo, full-width forms, the 2,350
// KS X 1001 syllables, and every character the string tables and language names use.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "i18n.h"
#include "theme.h"
#include "text.h"

namespace vantle {

namespace {

// Line feeds and characters beyond the 16-bit range are left out (ImWchar is 16-bit here).
void _append_text_code_points(std::vector<uint32_t>& out, const char* text) {
    if (!text) return;
    std::string_view s(text);
    for (size_t i = 0; i < s.size();) {
        uint32_t cp = 0;
        size_t len = utf8_decode(s, i, cp);
        if (len == 0) { i++; continue; }
        i += len;
        if (cp >= 0x20 && cp <= 0xFFFF) out.push_back(cp);
    }
}

void _append_range(std::vector<uint32_t>& out, uint32_t first, uint32_t last) {
    for (uint32_t c = first; c <= last; c++) out.push_back(c);
}

void _append_ksx1001_syllables(std::vector<uint32_t>& out) {
    for (unsigned lead = 0xB0; lead <= 0xC8; lead++) {
        for (unsigned trail = 0xA1; trail <= 0xFE; trail++) {
            char16_t units[4];
            int n = _theme_cp949_to_utf16((unsigned char)lead, (unsigned char)trail, units);
            if (n == 1 && units[0] >= 0xAC00 && units[0] <= 0xD7A3) out.push_back(units[0]);
        }
    }
}

}  // namespace

void _ensure_korean_glyph_ranges() {
    if (!theme_glyph_ranges.empty()) return;
    std::vector<uint32_t> cps;
    cps.reserve(4096);
    _append_range(cps, 0x0020, 0x00FF);
    _append_range(cps, 0x2010, 0x2027);
    _append_range(cps, 0x3000, 0x303F);
    _append_range(cps, 0x3131, 0x3163);
    _append_range(cps, 0xFF01, 0xFF5E);
    _append_ksx1001_syllables(cps);
    for (int k = 0; k < (int)Str_Key_Count; k++) {
        _append_text_code_points(cps, i18n_text(English, (Str_Key)k));
        _append_text_code_points(cps, i18n_text(Korean, (Str_Key)k));
    }
    _append_text_code_points(cps, "English");
    _append_text_code_points(cps, "한국어 (Korean)");
    std::sort(cps.begin(), cps.end());

    uint32_t start = cps[0], prev = cps[0];
    for (size_t i = 1; i < cps.size(); i++) {
        uint32_t c = cps[i];
        if (c == prev || c == prev + 1) { prev = c; continue; }
        theme_glyph_ranges.push_back((ImWchar)start);
        theme_glyph_ranges.push_back((ImWchar)prev);
        start = prev = c;
    }
    theme_glyph_ranges.push_back((ImWchar)start);
    theme_glyph_ranges.push_back((ImWchar)prev);
    theme_glyph_ranges.push_back(0);
}

}  // namespace vantle
