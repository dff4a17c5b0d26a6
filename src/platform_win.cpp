// Platform services on Windows: known folders, the executable's folder, SearchPathW, UTF-8 file
// helpers over the wide-character API, and BCrypt hashing.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <bcrypt.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform_win.h"
#include "win_text.h"

namespace vantle {

namespace {

// Converts UTF-8 to UTF-16 in two passes: the first call has no output buffer and only returns the
// length, the second fills a string of exactly that size. The byte count is passed explicitly, so
// no terminator is counted in the result. Empty text and a failed conversion both come back empty.
std::wstring _to_wide(const std::string& text) {
    if (text.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}

// The reverse of _to_wide, with the same measure-then-fill passes. The length is in wchar_t units,
// so text need not be terminated at that point; null or zero length gives an empty string.
std::string _to_utf8(const wchar_t* text, size_t length) {
    if (!text || length == 0) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text, int(length), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, int(length), out.data(), n, nullptr, nullptr);
    return out;
}

std::string _to_utf8(const std::wstring& text) { return _to_utf8(text.data(), text.size()); }

// An unset variable, an empty one and a failed read all return an empty string, which callers take
// as the cue for their next fallback.
std::string _env(const wchar_t* name) {
    DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
    if (needed == 0) return {};
    std::wstring value(needed, L'\0');
    DWORD got = GetEnvironmentVariableW(name, value.data(), needed);
    // The sizing call counts the terminator, the filling call does not: a value of 4 characters
    // gives needed 5 and got 4. A got of 5 or more means the variable grew between the two calls,
    // so the buffer holds no usable value.
    if (got == 0 || got >= needed) return {};
    value.resize(got);
    return _to_utf8(value);
}

std::string _profile_dir() {
    PWSTR path = nullptr;
    HRESULT hr = SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &path);
    std::string out;
    if (SUCCEEDED(hr) && path) out = _to_utf8(path, wcslen(path));
    // The shell allocates the path and the caller must free it, whether or not the call succeeded;
    // CoTaskMemFree ignores null.
    CoTaskMemFree(path);
    return out;
}

std::string _backslashes(const std::string& path) {
    std::string out = path;
    for (char& c : out) {
        if (c == '/') c = '\\';
    }
    return out;
}

bool _is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Removes one entry; folders are emptied first. Junctions and symbolic links are removed as links,
// never followed, so a link inside the tree cannot take files outside it with it.
bool _delete_tree_w(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    // Windows can refuse to delete an entry marked read-only, so the flag is cleared before either
    // kind of removal.
    if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return DeleteFileW(path.c_str()) != 0;
    // RemoveDirectoryW on a directory link takes away the link itself. This test has to come
    // before the listing below, which would otherwise walk into the link's target.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return RemoveDirectoryW(path.c_str()) != 0;
    bool ok = true;
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (wcscmp(entry.cFileName, L".") == 0 || wcscmp(entry.cFileName, L"..") == 0) continue;
            // The recursive call stands on the left of && so that it still runs after an earlier
            // failure: one locked file does not stop its siblings from being deleted, but the
            // final result stays false.
            ok = _delete_tree_w(path + L"\\" + entry.cFileName) && ok;
        } while (FindNextFileW(find, &entry));
        // The search handle must be closed before RemoveDirectoryW, because an open one keeps the
        // folder in use.
        FindClose(find);
    }
    return RemoveDirectoryW(path.c_str()) != 0 && ok;
}

// Hashes the file in 64 KiB pieces and returns lowercase hex, or an empty string on any failure.
// An empty file is not a failure: it has a digest like any other. The sharing flags let other
// programs keep the file open, write to it or delete it meanwhile.
std::string _digest_file(const std::string& path, const wchar_t* algorithm) {
    HANDLE file = CreateFileW(_to_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    BCRYPT_ALG_HANDLE provider = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    DWORD digest_size = 0, got = 0;
    // The chain stops at the first failing step. Handles not reached stay null and digest_size
    // stays 0, which the cleanup and the finishing step below test for.
    bool ok = BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&provider, algorithm, nullptr, 0)) &&
              BCRYPT_SUCCESS(BCryptGetProperty(provider, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&digest_size),
                                               sizeof digest_size, &got, 0)) &&
              BCRYPT_SUCCESS(BCryptCreateHash(provider, &hash, nullptr, 0, nullptr, 0, 0));
    std::vector<unsigned char> buffer(65536);
    while (ok) {
        DWORD read = 0;
        // At the end of the file ReadFile succeeds with zero bytes, so a false return is a real
        // error and must not pass for a complete digest.
        if (!ReadFile(file, buffer.data(), DWORD(buffer.size()), &read, nullptr)) ok = false;
        if (!ok || read == 0) break;
        ok = BCRYPT_SUCCESS(BCryptHashData(hash, buffer.data(), read, 0));
    }
    std::vector<unsigned char> digest(digest_size);
    if (ok) ok = digest_size > 0 && BCRYPT_SUCCESS(BCryptFinishHash(hash, digest.data(), digest_size, 0));
    // The hash object goes before the provider it was created from.
    if (hash) BCryptDestroyHash(hash);
    if (provider) BCryptCloseAlgorithmProvider(provider, 0);
    CloseHandle(file);
    if (!ok) return {};
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : digest) {
        // High four bits first, then the low four: byte 0xA7 becomes "a7". A 32-byte SHA-256
        // digest thus gives 64 characters, a 16-byte MD5 digest 32.
        text += hex[b >> 4];
        text += hex[b & 15];
    }
    return text;
}

}  // namespace

// Makes the file-local conversion available to other Windows sources, such as opener_win.cpp.
std::wstring win_wide(const std::string& utf8) { return _to_wide(utf8); }

// The text must be zero-terminated, since its length is measured here; null is accepted and gives
// an empty string.
std::string win_utf8(const wchar_t* text) { return text ? _to_utf8(text, wcslen(text)) : std::string(); }

char platform_path_separator() { return '\\'; }

std::string platform_exe_path() {
    std::wstring buffer(512, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (n == 0) return {};
        // On success n leaves out the terminator, so a path that fits is strictly shorter than the
        // buffer. With 512 units, a path of 511 is accepted and a return of 512 means it was cut
        // off.
        if (n < buffer.size()) {
            buffer.resize(n);
            break;
        }
        // A truncated path comes back filling the buffer (ERROR_INSUFFICIENT_BUFFER): try twice the room.
        buffer.assign(buffer.size() * 2, L'\0');
    }
    return _to_utf8(buffer);
}

std::string platform_get_exe_dir() {
    std::string path = platform_exe_path();
    size_t slash = path.find_last_of("\\/");
    // Without a usable folder part the answer is the current folder, so the result is never empty.
    if (path.empty() || slash == std::string::npos || slash == 0) return ".";
    // A program in a drive's root keeps the root's backslash: C:\prog.exe lies in C:\.
    if (slash == 2 && path[1] == ':') return path.substr(0, 3);
    return path.substr(0, slash);
}

// Only works out the path and creates nothing. LOCALAPPDATA is preferred, then the same location
// built from the profile folder, and last the executable's own folder.
std::string platform_app_data_dir() {
    std::string local = _env(L"LOCALAPPDATA");
    if (!local.empty()) return platform_join(local, "Vantle");
    std::string profile = _profile_dir();
    if (!profile.empty()) return platform_join(platform_join(platform_join(profile, "AppData"), "Local"), "Vantle");
    return platform_get_exe_dir();
}

std::string platform_default_downloads_dir() {
    std::string profile = _profile_dir();
    if (!profile.empty()) return platform_join(platform_join(profile, "Downloads"), "Vantle");
    std::string exe = platform_get_exe_dir();
    return exe.empty() ? std::string("Downloads") : platform_join(exe, "Downloads");
}

Find_Result platform_find_in_path(const std::string& name) {
    if (name.empty()) return {};
    std::wstring wide = _to_wide(name);
    if (wide.empty()) return {};
    std::wstring buffer(1024, L'\0');
    // With a null search path Windows uses its own search order rather than PATH alone. The ".exe"
    // is added only when the name has no extension, so "tool" looks for "tool.exe".
    DWORD n = SearchPathW(nullptr, wide.c_str(), L".exe", DWORD(buffer.size()), buffer.data(), nullptr);
    if (n == 0) return {};
    // On success the return leaves out the terminator, so at most 1023 characters fit in 1024. A
    // larger value is the size required, and the search is repeated with that much room. It can
    // find something longer the second time, hence the check on again.
    if (n > 1023) {
        buffer.assign(size_t(n) + 1, L'\0');
        DWORD again = SearchPathW(nullptr, wide.c_str(), L".exe", DWORD(buffer.size()), buffer.data(), nullptr);
        if (again == 0 || again >= buffer.size()) return {};
        n = again;
    }
    buffer.resize(n);
    std::string path = _to_utf8(buffer);
    if (path.empty()) return {};
    return {path, true};
}

bool platform_file_exists(const std::string& path) {
    if (path.empty()) return false;
    DWORD attributes = GetFileAttributesW(_to_wide(path).c_str());
    // Anything that exists and is not a folder counts as a file here.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool platform_dir_exists(const std::string& path) {
    if (path.empty()) return false;
    DWORD attributes = GetFileAttributesW(_to_wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Results of the single creation calls are ignored, since existing parents fail too; only the
// final check that the whole path is a folder decides.
bool platform_create_dirs(const std::string& path) {
    if (path.empty()) return false;
    if (platform_dir_exists(path)) return true;
    std::wstring wide = _to_wide(path);
    // Every prefix that ends before a separator, then the whole path; a drive ("C:") or a server
    // name of a network path simply fails to be created and is skipped.
    for (size_t i = 1; i <= wide.size(); i++) {
        // For "C:\a\b" the prefixes tried are "C:", "C:\a" and "C:\a\b", parents before children
        // because CreateDirectoryW makes one level at a time.
        if (i == wide.size() || _is_separator(wide[i])) {
            // A prefix ending in a separator comes from a doubled or trailing one, and its folder
            // was already handled one step earlier.
            if (_is_separator(wide[i - 1])) continue;
            std::wstring prefix = wide.substr(0, i);
            CreateDirectoryW(prefix.c_str(), nullptr);
        }
    }
    return platform_dir_exists(path);
}

// Replaces out with the whole file. False leaves out empty, never partly filled; an empty file
// returns true with out empty, so callers must look at the result to tell the two apart.
bool platform_read_file(const std::string& path, std::string& out) {
    out.clear();
    HANDLE file = CreateFileW(_to_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    char buffer[65536];
    bool ok = true;
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &read, nullptr)) {
            ok = false;
            break;
        }
        if (read == 0) break;
        out.append(buffer, read);
    }
    CloseHandle(file);
    if (!ok) out.clear();
    return ok;
}

// Like platform_read_file, but accepts only disk files of at most max_bytes; exactly max_bytes is
// still Ok. Anything other than Ok leaves out empty.
Platform_Read platform_read_regular_file(const std::string& path, size_t max_bytes, std::string& out) {
    out.clear();
    HANDLE file = CreateFileW(_to_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Platform_Read::Unreadable;
    Platform_Read result = Platform_Read::Ok;
    LARGE_INTEGER size{};
    // The type is tested before any read, because reading from a pipe or console could wait
    // indefinitely. The size test then rejects a large file without loading it.
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size)) result = Platform_Read::Unreadable;
    else if (uint64_t(size.QuadPart) > max_bytes) result = Platform_Read::Too_Large;
    char buffer[65536];
    while (result == Platform_Read::Ok) {
        DWORD read = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &read, nullptr)) result = Platform_Read::Unreadable;
        if (result != Platform_Read::Ok || read == 0) break;
        out.append(buffer, read);
        // Catches a file that grew after the size test. The check follows each append, so out can
        // exceed the limit by at most one 64 KiB buffer before it is cleared.
        if (out.size() > max_bytes) result = Platform_Read::Too_Large;
    }
    CloseHandle(file);
    if (result != Platform_Read::Ok) out.clear();
    return result;
}

// The disposition decides whether the file may or must already exist. Share mode 0 keeps others
// from opening it during the write, and makes the open fail if someone already has it open.
static bool _write_whole_file(const std::string& path, const std::string& data, DWORD disposition) {
    HANDLE file = CreateFileW(_to_wide(path).c_str(), GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    size_t done = 0;
    bool ok = true;
    while (ok && done < data.size()) {
        // WriteFile takes a 32-bit count, so large data goes out in pieces of at most 1 GiB: 2.5
        // GiB takes writes of 1, 1 and 0.5 GiB.
        DWORD chunk = DWORD(std::min<size_t>(data.size() - done, 1u << 30));
        DWORD written = 0;
        // A successful write of zero bytes counts as failure, otherwise the loop would never
        // advance.
        ok = WriteFile(file, data.data() + done, chunk, &written, nullptr) && written > 0;
        done += written;
    }
    // On disk before the caller renames it into place.
    if (ok) ok = FlushFileBuffers(file) != 0;
    // CloseHandle comes first in the expression so that the handle is released even when writing
    // failed.
    return CloseHandle(file) != 0 && ok;
}

bool platform_write_file(const std::string& path, const std::string& data) {
    // CREATE_ALWAYS empties an existing file at once, so a write that fails later does not leave
    // the old content behind.
    return _write_whole_file(path, data, CREATE_ALWAYS);
}

bool platform_write_new_file(const std::string& path, const std::string& data) {
    // CREATE_NEW fails if the name exists, and the test and the creation are one step, so two
    // callers cannot both claim the same name.
    HANDLE file = CreateFileW(_to_wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // The claim must be closed before the write, which opens the file without sharing and would be
    // refused while this handle is open.
    CloseHandle(file);
    // The file is ours now: a failed write removes it, so a name left behind is always another's.
    if (_write_whole_file(path, data, TRUNCATE_EXISTING)) return true;
    DeleteFileW(_to_wide(path).c_str());
    return false;
}

int64_t platform_file_mtime(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA info;
    if (!GetFileAttributesExW(_to_wide(path).c_str(), GetFileExInfoStandard, &info)) return -1;
    // 100 ns ticks since 1601 to seconds since 1970.
    const uint64_t ticks = (uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
    // For example, 116,444,736,010,000,000 ticks are 11,644,473,601 seconds, which gives 1.
    // Fractions of a second are dropped.
    return int64_t(ticks / 10'000'000ull) - 11'644'473'600ll;
}

// Replaces an existing target, and returns only once the move has reached the disk. Copying is not
// allowed as a substitute, so a move to another volume fails.
bool platform_rename_replace(const std::string& from, const std::string& to) {
    return MoveFileExW(_to_wide(from).c_str(), _to_wide(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// Unlike the tree delete, this does not clear a read-only attribute first.
bool platform_delete_file(const std::string& path) { return DeleteFileW(_to_wide(path).c_str()) != 0; }

// True means the whole tree is gone. After false, part of it may already have been deleted.
bool platform_delete_tree(const std::string& path) {
    if (path.empty()) return false;
    std::wstring wide = _to_wide(path);
    while (wide.size() > 1 && _is_separator(wide.back())) wide.pop_back();
    return _delete_tree_w(wide);
}

bool platform_copy_file(const std::string& from, const std::string& to) {
    // FALSE turns off the fail-if-exists option, so an existing target is overwritten.
    return CopyFileW(_to_wide(from).c_str(), _to_wide(to).c_str(), FALSE) != 0;
}

// Windows has no counterpart to the POSIX mode bits set here, so success is reported and shared
// callers can carry on.
bool platform_set_executable(const std::string&) { return true; }

// Returns bare names, files and folders alike, without the path in front. A folder that cannot be
// listed gives the same empty list as an empty one.
std::vector<std::string> platform_list_dir(const std::string& path) {
    std::vector<std::string> names;
    if (path.empty()) return names;
    std::wstring pattern = _to_wide(path);
    // "C:\a" becomes "C:\a\*", while "C:\" already ends in a separator and becomes "C:\*".
    if (!_is_separator(pattern.back())) pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW(pattern.c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        if (wcscmp(entry.cFileName, L".") == 0 || wcscmp(entry.cFileName, L"..") == 0) continue;
        names.push_back(_to_utf8(entry.cFileName, wcslen(entry.cFileName)));
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return names;
}

std::string platform_sha256_file(const std::string& path) { return _digest_file(path, BCRYPT_SHA256_ALGORITHM); }
std::string platform_md5_file(const std::string& path) { return _digest_file(path, BCRYPT_MD5_ALGORITHM); }

// Per-monitor DPI awareness (v2) before any window exists, so SDL reports each display's real DPI;
// looked up at run time because Windows before 10 (1703) lacks the call. COM is initialised for
// ShellExecuteW (opener_win.cpp), which may hand the target to shell extensions.
void platform_prepare_process() {
    using Set_Dpi_Awareness_Context = BOOL(WINAPI*)(HANDLE);
    // GetModuleHandleW adds no reference to the library, so there is nothing to free afterwards.
    if (HMODULE user32 = GetModuleHandleW(L"user32.dll")) {
        auto set_context = reinterpret_cast<Set_Dpi_Awareness_Context>(
            reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
        // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
        const HANDLE per_monitor_v2 = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-4));
        // If the call is absent or refuses the context, the process falls back to the older
        // system-wide DPI awareness.
        if (!set_context || !set_context(per_monitor_v2)) SetProcessDPIAware();
    }
    // The COM apartment belongs to the calling thread, so this must run on the thread that later
    // opens targets through the shell.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
}

// Windows groups windows by executable; there is no class to hand back.
void platform_window_created() {}

// The Windows heap decommits large free blocks by itself.
void platform_release_free_memory() {}

}  // namespace vantle
