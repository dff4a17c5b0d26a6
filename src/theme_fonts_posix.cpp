// Font lookup through fontconfig, font files mapped with mmap, and the code page 949 conversion
// through iconv, for Linux and other POSIX systems. fontconfig always answers with its nearest
// face, so "missing" is decided here.
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <iconv.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "theme.h"

namespace vantle {

namespace {

struct _Match {
    Theme_Font_Face face;
    int weight = 0;
    int spacing = -1;
    bool has_hangul = false;
    bool synthetic_bold = false;
    bool bold() const { return weight >= FC_WEIGHT_BOLD && !synthetic_bold; }
};

_Match _fc_match(const char* pattern_text) {
    _Match m;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(pattern_text));
    if (!pattern) return m;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* font = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!font) return m;
    FcChar8* file = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch && file) {
        m.face.path = reinterpret_cast<const char*>(file);
        int index = 0;
        if (FcPatternGetInteger(font, FC_INDEX, 0, &index) == FcResultMatch) m.face.index = index;
        FcPatternGetInteger(font, FC_WEIGHT, 0, &m.weight);
        FcPatternGetInteger(font, FC_SPACING, 0, &m.spacing);
        // The stock rules answer a bold request with the regular file, marked for emboldening.
        FcBool embolden = FcFalse;
        if (FcPatternGetBool(font, FC_EMBOLDEN, 0, &embolden) == FcResultMatch) m.synthetic_bold = embolden;
        FcCharSet* charset = nullptr;
        if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) == FcResultMatch && charset)
            m.has_hangul = FcCharSetHasChar(charset, 0xAC00) != 0;
    }
    FcPatternDestroy(font);
    return m;
}

}  // namespace

Theme_Font_Sources theme_find_font_sources() {
    Theme_Font_Sources src;
    src.match_korean_em = true;
    if (!FcInit()) return src;
    src.regular = _fc_match("sans-serif").face;
    _Match bold = _fc_match("sans-serif:bold");
    if (bold.bold()) src.bold = bold.face;
    // A proportional face offered for "monospace" is no monospaced font.
    _Match mono = _fc_match("monospace");
    if (mono.spacing >= FC_DUAL) src.mono = mono.face;
    _Match korean = _fc_match("sans-serif:lang=ko");
    // A bold face offered for the regular request means there is no regular Korean face.
    if (korean.has_hangul && !korean.bold()) src.korean = korean.face;
    _Match korean_bold = _fc_match("sans-serif:lang=ko:bold");
    if (korean_bold.has_hangul && korean_bold.bold()) src.korean_bold = korean_bold.face;
    return src;
}

void _theme_font_lookup_release() { FcFini(); }

// A private read-only mapping: the pages come from the page cache as the rasteriser touches them.
bool _theme_font_file_map(const std::string& path, size_t max_size, Theme_Font_File& out) {
    out = Theme_Font_File{};
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    void* data = MAP_FAILED;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && uintmax_t(st.st_size) <= max_size)
        data = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);  // the mapping keeps the file
    if (data == MAP_FAILED) return false;
    out.data = static_cast<const unsigned char*>(data);
    out.size = size_t(st.st_size);
    return true;
}

void _theme_font_file_unmap(Theme_Font_File& file) {
    if (file.data) munmap(const_cast<unsigned char*>(file.data), file.size);
    file = Theme_Font_File{};
}

int _theme_cp949_to_utf16(unsigned char lead, unsigned char trail, char16_t out[4]) {
    iconv_t cd = iconv_open("UTF-16LE", "CP949");
    if (cd == (iconv_t)-1) return -1;
    char in_bytes[2] = {(char)lead, (char)trail};
    unsigned char out_bytes[8];
    char* in_p = in_bytes;
    char* out_p = reinterpret_cast<char*>(out_bytes);
    size_t in_left = 2, out_left = sizeof out_bytes;
    size_t r = iconv(cd, &in_p, &in_left, &out_p, &out_left);
    iconv_close(cd);
    if (r == (size_t)-1 || in_left != 0) return -1;
    int units = (int)((sizeof out_bytes - out_left) / 2);
    for (int i = 0; i < units; i++) out[i] = (char16_t)(out_bytes[2 * i] | (out_bytes[2 * i + 1] << 8));
    return units;
}

}  // namespace vantle
