// Stands in for yt-dlp.exe, ffmpeg.exe or ffprobe.exe: copied under the tool's name, it prints the
// text of the file beside it with the same name and ".txt" instead of ".exe" (the screenshot run
// puts the Linux tools' version lines there), or without such a file a fixed test version.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstring>
#include <cwctype>
#include <string>

int wmain() {
    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return 1;
    std::wstring path(self, n);
    size_t dot = path.find_last_of(L'.');
    if (dot == std::wstring::npos) return 1;
    path = path.substr(0, dot) + L".txt";
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        size_t slash = path.find_last_of(L"\\/");
        std::wstring stem = path.substr(slash == std::wstring::npos ? 0 : slash + 1);
        stem = stem.substr(0, stem.size() - 4);
        for (wchar_t& c : stem) c = wchar_t(towlower(c));
        const char* text = stem == L"yt-dlp"  ? "2099.01.01\n"
                           : stem == L"ffmpeg" ? "ffmpeg version 9.9-vantle Copyright (c) test\n"
                                               : "ffprobe version 9.9-vantle\n";
        DWORD written = 0;
        WriteFile(out, text, DWORD(strlen(text)), &written, nullptr);
        return 0;
    }
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(file, buf, sizeof buf, &got, nullptr) && got > 0) {
        DWORD written = 0;
        WriteFile(out, buf, got, &written, nullptr);
    }
    CloseHandle(file);
    return 0;
}
