// Font files from the Windows font folder at their fixed names, mapped with a file mapping, and the
// code page 949 conversion through MultiByteToWideChar, for Windows.
#include <windows.h>

#include "theme.h"
#include "win_text.h"

namespace vantle {

namespace {

// A file-attributes query: a folder of that name counts as present, as the lookup always has.
bool _path_exists(const wchar_t* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

Theme_Font_Sources theme_find_font_sources() {
    Theme_Font_Sources src;
    src.regular.path = "C:\\Windows\\Fonts\\segoeui.ttf";
    src.bold.path = "C:\\Windows\\Fonts\\segoeuib.ttf";
    src.mono.path = "C:\\Windows\\Fonts\\consola.ttf";
    if (_path_exists(L"C:\\Windows\\Fonts\\malgun.ttf")) src.korean.path = "C:\\Windows\\Fonts\\malgun.ttf";
    if (_path_exists(L"C:\\Windows\\Fonts\\malgunbd.ttf"))
        src.korean_bold.path = "C:\\Windows\\Fonts\\malgunbd.ttf";
    src.match_korean_em = false;
    return src;
}

void _theme_font_lookup_release() {}

// A read-only view: the pages come from the system's file cache as the rasteriser touches them.
bool _theme_font_file_map(const std::string& path, size_t max_size, Theme_Font_File& out) {
    out = Theme_Font_File{};
    HANDLE file = CreateFileW(win_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    HANDLE mapping = nullptr;
    if (GetFileSizeEx(file, &size) && size.QuadPart > 0 && uint64_t(size.QuadPart) <= max_size)
        mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    CloseHandle(file);  // the mapping keeps the file, and the view keeps the mapping
    if (!mapping) return false;
    void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    CloseHandle(mapping);
    if (!view) return false;
    out.data = static_cast<const unsigned char*>(view);
    out.size = size_t(size.QuadPart);
    return true;
}

void _theme_font_file_unmap(Theme_Font_File& file) {
    if (file.data) UnmapViewOfFile(file.data);
    file = Theme_Font_File{};
}

int _theme_cp949_to_utf16(unsigned char lead, unsigned char trail, char16_t out[4]) {
    char in_bytes[2] = {(char)lead, (char)trail};
    wchar_t units[4];
    int n = MultiByteToWideChar(949, MB_ERR_INVALID_CHARS, in_bytes, 2, units, 4);
    if (n <= 0) return -1;
    for (int i = 0; i < n; i++) out[i] = (char16_t)units[i];
    return n;
}

}  // namespace vantle
