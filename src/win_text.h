// UTF-8 text and the wide-character API, for the Windows implementation files only
// (implemented in platform_win.cpp).
#pragma once

#include <string>

namespace vantle {

// UTF-8 to UTF-16, as MultiByteToWideChar reads it (empty when there is nothing to convert).
std::wstring win_wide(const std::string& utf8);
// UTF-16 (NUL-terminated) to UTF-8; null gives "".
std::string win_utf8(const wchar_t* text);

}  // namespace vantle
