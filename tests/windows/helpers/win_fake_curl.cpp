// Stands in for the system's curl.exe in the Windows engine tests (wine has none): copies the
// file named by a file:// address to the "-o" path, writes a progress-bar line to standard error
// for "--progress-bar", and fails like curl (exit 37) when the file cannot be read.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

static void _err(const char* text) {
    DWORD n = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, DWORD(lstrlenA(text)), &n, nullptr);
}

int wmain(int argc, wchar_t** argv) {
    std::wstring out, url;
    bool progress = false;
    for (int i = 1; i < argc; ++i) {
        std::wstring a = argv[i];
        if (a == L"-o" && i + 1 < argc) {
            out = argv[++i];
        } else if (a == L"--progress-bar") {
            progress = true;
        } else if (!a.empty() && a[0] != L'-') {
            url = a;
        }
    }
    if (out.empty() || url.rfind(L"file://", 0) != 0) return 2;
    std::wstring path = url.substr(7);
    if (path.size() > 2 && path[0] == L'/' && path[2] == L':') path = path.substr(1);  // file:///C:/...
    for (wchar_t& c : path) {
        if (c == L'/') c = L'\\';
    }
    if (!CopyFileW(path.c_str(), out.c_str(), FALSE)) {
        _err("curl: (37) Couldn't open file\n");
        return 37;
    }
    if (progress) _err("\r###################                        45.0%\r######################################## 100.0%\n");
    return 0;
}
