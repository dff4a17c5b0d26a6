// Stands in for the system's tar.exe in the Windows engine tests (wine has none). Its "archive"
// is a text file of lines "relative\path<TAB>source file"; "-xf ARCHIVE -C DIR" copies each
// source to DIR\relative\path, creating folders. Exit 1 when the archive cannot be read.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

static std::wstring _wide(const std::string& s) {
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring w(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), w.data(), n);
    return w;
}

static void _make_parents(const std::wstring& file) {
    for (size_t i = 3; i < file.size(); ++i) {
        if (file[i] == L'\\') CreateDirectoryW(file.substr(0, i).c_str(), nullptr);
    }
}

int wmain(int argc, wchar_t** argv) {
    std::wstring archive, dir;
    for (int i = 1; i + 1 < argc; ++i) {
        std::wstring a = argv[i];
        if (a == L"-xf") archive = argv[++i];
        else if (a == L"-C") dir = argv[++i];
    }
    if (archive.empty() || dir.empty()) return 2;
    HANDLE f = CreateFileW(archive.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return 1;
    std::string text;
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got > 0) text.append(buf, got);
    CloseHandle(f);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        std::wstring target = dir + L"\\" + _wide(line.substr(0, tab));
        _make_parents(target);
        if (!CopyFileW(_wide(line.substr(tab + 1)).c_str(), target.c_str(), FALSE)) return 1;
    }
    return 0;
}
