// Prints what the platform layer answers inside this program, for the tests that must run it
// from a particular place (a drive's root folder): "exe-dir" prints platform_get_exe_dir().
#include <cstdio>
#include <cwchar>

#include "platform_win.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    if (std::wcscmp(argv[1], L"exe-dir") == 0) {
        std::string dir = vantle::platform_get_exe_dir();
        std::fwrite(dir.data(), 1, dir.size(), stdout);
        return 0;
    }
    return 2;
}
