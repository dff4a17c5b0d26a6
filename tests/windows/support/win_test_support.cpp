// Windows test support: scratch folders, environment overrides, helper runs and process waits;
// also mkdtemp/setenv/unsetenv for the portable core tests built for Windows.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "platform_win.h"
#include "posix_compat.h"
#include "win_test_support.h"

namespace {

// Converts in two calls, the first for the length and the second to fill the buffer. Explicit
// lengths keep a terminator out of the result. Empty text returns early because the API treats a
// length of zero as an error; a failed conversion also gives an empty string.
std::wstring _wide(const std::string& text) {
    if (text.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}

// The reverse of _wide, with the same two calls. The last two arguments must be null for CP_UTF8,
// or the call fails.
std::string _utf8(const std::wstring& text) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::string _backslashes(std::string path) {
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

// The alphabet has 36 characters, so indexes 0 to 35 never reach the terminating zero. Each thread
// has its own generator and needs no lock; the process id in the seed helps to keep parallel test
// programs apart.
char _random_char() {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 gen{std::random_device{}() ^ unsigned(GetCurrentProcessId())};
    return alphabet[std::uniform_int_distribution<int>(0, 35)(gen)];
}

}  // namespace

// Overwrites the six X's in place, so the pattern must be writable memory. Only a name that is
// already taken leads to another draw, at most 100 in all; any other error, such as a missing
// parent folder, returns null at once.
char* mkdtemp(char* pattern) {
    size_t len = std::strlen(pattern);
    if (len < 6 || std::strcmp(pattern + len - 6, "XXXXXX") != 0) return nullptr;
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (size_t i = len - 6; i < len; ++i) pattern[i] = _random_char();
        if (CreateDirectoryW(_wide(pattern).c_str(), nullptr)) return pattern;
        if (GetLastError() != ERROR_ALREADY_EXISTS) return nullptr;
    }
    return nullptr;
}

int setenv(const char* name, const char* value, int overwrite) {
    if (!overwrite && std::getenv(name)) return 0;
    return _wputenv_s(_wide(name).c_str(), _wide(value).c_str()) == 0 ? 0 : -1;
}

// The C run-time treats an empty value as a request to remove the variable.
int unsetenv(const char* name) { return _wputenv_s(_wide(name).c_str(), L"") == 0 ? 0 : -1; }

namespace vantle::test {

Win_Temp_Dir::Win_Temp_Dir() {
    wchar_t base[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, base);
    std::string pattern = platform_join(n ? _utf8(std::wstring(base, n)) : std::string("."), "vantle_win_XXXXXX");
    // mkdtemp writes the final name into pattern itself. If it fails, path stays empty, which
    // tests check before use and which makes the destructor skip the delete.
    if (mkdtemp(pattern.data())) path = _backslashes(pattern);
}

Win_Temp_Dir::~Win_Temp_Dir() {
    if (!path.empty()) platform_delete_tree(path);
}

// Both copies of the environment: the C run-time's (getenv, _wgetenv) and the system's
// (GetEnvironmentVariableW); _wputenv_s updates both. An empty value through it would remove
// the variable, so that case is set on the system side only, as a real empty variable.
static void _set_env(const std::wstring& name, const std::string* value) {
    if (!value) {
        _wputenv_s(name.c_str(), L"");
        SetEnvironmentVariableW(name.c_str(), nullptr);
    } else if (value->empty()) {
        // This order matters: the first call removes the variable from both copies, then the
        // second creates the empty one. Swapped, the removal would come last and the variable
        // would be gone.
        _wputenv_s(name.c_str(), L"");
        SetEnvironmentVariableW(name.c_str(), L"");
    } else {
        _wputenv_s(name.c_str(), _wide(*value).c_str());
    }
}

std::string win_env(const std::string& name) {
    std::wstring wname = _wide(name);
    DWORD needed = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
    if (needed == 0) return {};
    std::wstring value(needed, L'\0');
    DWORD got = GetEnvironmentVariableW(wname.c_str(), value.data(), needed);
    // The first call counts the terminator, the second does not: "D:\Data" gives needed 8 and got
    // 7, so the resize cuts the extra character. If the value grew between the calls, got is not
    // below needed and the result is empty.
    value.resize(got < needed ? got : 0);
    return _utf8(value);
}

Env_Override::Env_Override(const std::string& name_, const std::string& value, bool unset) : name(name_) {
    std::wstring wname = _wide(name);
    // A variable that is set but empty still needs one character for its terminator, so the size
    // is zero only for a missing one. This lets the destructor put back an empty value as empty
    // and remove what was not there before.
    had_value = GetEnvironmentVariableW(wname.c_str(), nullptr, 0) != 0;
    old_value = win_env(name);
    _set_env(wname, unset ? nullptr : &value);
}

Env_Override::~Env_Override() { _set_env(_wide(name), had_value ? &old_value : nullptr); }

std::string win_helpers_dir() { return _backslashes(VANTLE_HELPERS_DIR); }

std::string win_helper(const std::string& name) { return platform_join(win_helpers_dir(), name + ".exe"); }

// Appends to out without clearing it, and adds the bytes before looking at done, so a last block
// is kept. It sleeps only when a read brings nothing, so a busy pipe drains at full speed. The cap
// is checked between reads.
bool win_read_all(Tracked_Process& p, std::string& out, int cap_seconds) {
    char buf[4096];
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(cap_seconds);
    while (std::chrono::steady_clock::now() < until) {
        Process_Read_Result r = win_process_read(p, buf, sizeof buf);
        out.append(buf, r.bytes);
        if (r.done) return true;
        if (r.bytes == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

Win_Run win_run(const std::vector<std::string>& args, const std::string& working_dir, int cap_seconds) {
    Win_Run run;
    Tracked_Process p;
    run.started = win_process_start(args, working_dir, p);
    if (!run.started) return run;
    run.ended = win_read_all(p, run.output, cap_seconds);
    // A child that outlived the cap is ended by closing its job, never waited for.
    if (run.ended) run.exit_code = win_process_wait(p);
    win_process_close(p);
    return run;
}

Win_Watch::Win_Watch(unsigned long pid)
    : handle(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid))) {}

Win_Watch::~Win_Watch() {
    if (handle) CloseHandle(handle);
}

bool Win_Watch::ends(int cap_seconds) const {
    // A cap of 0 only asks whether the process has ended by now. A failed open left a null handle,
    // which counts as not ended.
    return handle && WaitForSingleObject(handle, DWORD(cap_seconds) * 1000) == WAIT_OBJECT_0;
}

long Win_Watch::exit_code() const {
    DWORD code = 0;
    if (!handle || !GetExitCodeProcess(handle, &code)) return -1;
    // Goes through a signed 32-bit value so that crash codes match the process layer's: 0xC0000005
    // becomes -1073741819.
    return long(int32_t(code));
}

}  // namespace vantle::test
