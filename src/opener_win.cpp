// Open, Play and Reveal on Windows: ShellExecuteW, whose result says at once whether anything took
// the target; explorer.exe /select for Reveal.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

#include "opener.h"
#include "win_text.h"

namespace vantle {

namespace {

std::wstring _wide_path(const std::string& path) {
    std::string text = path;
    for (char& c : text)
        if (c == '/') c = '\\';
    return win_wide(text);
}

// ShellExecuteW reports success as a value above 32; a target that is gone is a failure before it.
void _shell_open(Opener& opener, const std::string& path, const std::wstring& file, const std::wstring& parameters) {
    const bool there = GetFileAttributesW(_wide_path(path).c_str()) != INVALID_FILE_ATTRIBUTES;
    const INT_PTR result = there ? reinterpret_cast<INT_PTR>(ShellExecuteW(
                                       nullptr, L"open", file.c_str(), parameters.empty() ? nullptr : parameters.c_str(),
                                       nullptr, SW_SHOWNORMAL))
                                 : 0;
    if (result <= 32) _opener_failed(opener, _opener_display_name(path));
}

}  // namespace

void opener_open(Opener& opener, const std::string& path) {
    if (path.empty()) return;
    _shell_open(opener, path, _wide_path(path), L"");
}

void opener_reveal(Opener& opener, const std::string& path) {
    if (path.empty()) return;
    _shell_open(opener, path, L"explorer.exe", L"/select,\"" + _wide_path(path) + L"\"");
}

void opener_shutdown(Opener& opener) {
    std::lock_guard<std::mutex> hold(opener.lock);
    opener.failed.clear();
}

}  // namespace vantle
