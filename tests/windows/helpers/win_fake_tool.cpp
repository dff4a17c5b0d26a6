// Stands in for yt-dlp.exe or ffmpeg.exe in the screenshot run, so the Windows picture shows the
// same tool pills as the Linux one: copied under the tool's name, it prints the text of the file
// beside it with the same name and ".txt" instead of ".exe" (the real tool's version line).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

int wmain() {
    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return 1;
    std::wstring path(self, n);
    size_t dot = path.find_last_of(L'.');
    if (dot == std::wstring::npos) return 1;
    path = path.substr(0, dot) + L".txt";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    char buf[4096];
    DWORD got = 0;
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    while (ReadFile(file, buf, sizeof buf, &got, nullptr) && got > 0) {
        DWORD written = 0;
        WriteFile(out, buf, got, &written, nullptr);
    }
    CloseHandle(file);
    return 0;
}
