// A Windows child for the process-layer tests, built with the C run-time's wide argument splitter
// (wmain), so what it prints is what a real tool would receive. Modes:
//   args ARG...        each argument as UTF-8 followed by a NUL byte
//   interleave N       N alternating unbuffered writes to standard output and standard error
//   stdin              "eof N" once standard input ends after N bytes, "error" if it cannot be read
//   cwd                the working folder (UTF-8)
//   exit N             exits with N (decimal, may be negative)
//   sleep              sleeps for two minutes (a bounded stand-in for a hung tool)
//   tree / tree-exit   starts "sleep" as a grandchild that inherits the output, prints
//                      "grandchild PID\n", then sleeps (tree) or exits 0 at once (tree-exit)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdlib>
#include <string>

static std::string _utf8(const wchar_t* text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(size_t(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

static void _put(DWORD which, const std::string& text) {
    HANDLE h = GetStdHandle(which);
    DWORD done = 0;
    while (done < text.size()) {
        DWORD n = 0;
        if (!WriteFile(h, text.data() + done, DWORD(text.size() - done), &n, nullptr) || n == 0) return;
        done += n;
    }
}

static int _spawn_grandchild(bool keep_running) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(self) + L"\" sleep";
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
        _put(STD_OUTPUT_HANDLE, "spawn failed\n");
        return 3;
    }
    _put(STD_OUTPUT_HANDLE, "grandchild " + std::to_string(pi.dwProcessId) + "\n");
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    if (keep_running) Sleep(120000);
    return 0;
}

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    std::wstring mode = argv[1];
    if (mode == L"args") {
        for (int i = 2; i < argc; ++i) {
            std::string a = _utf8(argv[i]);
            a.push_back('\0');
            _put(STD_OUTPUT_HANDLE, a);
        }
        return 0;
    }
    if (mode == L"interleave" && argc > 2) {
        int n = _wtoi(argv[2]);
        for (int i = 0; i < n; ++i) {
            _put(STD_OUTPUT_HANDLE, "out " + std::to_string(i) + "\n");
            _put(STD_ERROR_HANDLE, "err " + std::to_string(i) + "\n");
        }
        return 0;
    }
    if (mode == L"stdin") {
        HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
        unsigned long long total = 0;
        char buf[4096];
        for (;;) {
            DWORD n = 0;
            if (!ReadFile(in, buf, sizeof buf, &n, nullptr)) {
                // A pipe whose writer is gone also ends input; anything else is a missing handle.
                if (GetLastError() == ERROR_BROKEN_PIPE) break;
                _put(STD_OUTPUT_HANDLE, "error\n");
                return 1;
            }
            if (n == 0) break;
            total += n;
        }
        _put(STD_OUTPUT_HANDLE, "eof " + std::to_string(total) + "\n");
        return 0;
    }
    if (mode == L"cwd") {
        wchar_t dir[MAX_PATH * 2];
        GetCurrentDirectoryW(MAX_PATH * 2, dir);
        _put(STD_OUTPUT_HANDLE, _utf8(dir));
        return 0;
    }
    if (mode == L"exit" && argc > 2) return int(wcstol(argv[2], nullptr, 10));
    if (mode == L"sleep") {
        Sleep(120000);
        return 0;
    }
    if (mode == L"tree") return _spawn_grandchild(true);
    if (mode == L"tree-exit") return _spawn_grandchild(false);
    return 2;
}
