// Operating-system services asked for by purpose: data and download folders, the program's
// folder, search-path lookup, and the small file and hashing helpers the core needs.
// platform_win.cpp implements them for Windows, platform_posix.cpp for Linux and other POSIX systems.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantle {

struct Find_Result {
    std::string path;
    bool found = false;
};

std::string platform_app_data_dir();
std::string platform_default_downloads_dir();
std::string platform_get_exe_dir();
// The running program's own file; empty when the system does not say.
std::string platform_exe_path();
Find_Result platform_find_in_path(const std::string& name);

// The platform's path separator ('\\' on Windows, '/' elsewhere) and a join with it.
char platform_path_separator();
std::string platform_join(const std::string& a, const std::string& b);
// Everything before the last slash or backslash; "" when the path has neither.
std::string platform_folder_part(std::string_view path);

// General file-system facilities. Paths are UTF-8.
bool platform_file_exists(const std::string& path);  // regular file
bool platform_dir_exists(const std::string& path);
bool platform_create_dirs(const std::string& path);  // with all missing parents
bool platform_read_file(const std::string& path, std::string& out);
// A regular file of at most max_bytes, read whole. Anything else (a folder, a pipe, a device) is
// Unreadable, and is never waited on; a longer file is Too_Large and left unread.
enum class Platform_Read : int { Ok = 0, Unreadable = 1, Too_Large = 2 };
Platform_Read platform_read_regular_file(const std::string& path, size_t max_bytes, std::string& out);
// Writes the whole text and flushes it to disk (fsync / FlushFileBuffers) before returning.
bool platform_write_file(const std::string& path, const std::string& data);
// The same, but only when no file of that name exists yet (created exclusively).
bool platform_write_new_file(const std::string& path, const std::string& data);
// Last change, seconds since 1970; -1 when the file cannot be read.
int64_t platform_file_mtime(const std::string& path);
bool platform_rename_replace(const std::string& from, const std::string& to);  // atomic where the OS allows
bool platform_delete_file(const std::string& path);
bool platform_delete_tree(const std::string& path);
bool platform_copy_file(const std::string& from, const std::string& to);
bool platform_set_executable(const std::string& path);  // no-op on Windows
std::vector<std::string> platform_list_dir(const std::string& path);  // names, without "." and ".."

// Hex SHA-256 / MD5 of a file's bytes (lower case); empty on failure.
std::string platform_sha256_file(const std::string& path);
std::string platform_md5_file(const std::string& path);

// Called by main before the window system starts (per-monitor DPI awareness on Windows, the
// window class the desktop entry names elsewhere).
void platform_prepare_process();
// Called by main once the window exists: what platform_prepare_process set up for the window
// alone is not passed on to the programs Vantle starts.
void platform_window_created();
// Hands the allocator's free pages back to the system (after a large build such as the fonts').
void platform_release_free_memory();

}  // namespace vantle
