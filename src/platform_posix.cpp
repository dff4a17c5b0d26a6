// Platform services on Linux and other POSIX systems: XDG folders, /proc/self/exe, PATH search,
// file helpers and libcrypto hashing.
#include "platform_win.h"

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dynlib_posix.h"

namespace vantle {

static std::string _env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

char platform_path_separator() { return '/'; }

std::string platform_exe_path() {
    std::string buf(512, '\0');
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return {};
        if (static_cast<size_t>(n) < buf.size()) {
            buf.resize(static_cast<size_t>(n));
            return buf;
        }
        buf.resize(buf.size() * 2);
    }
}

std::string platform_get_exe_dir() {
    const std::string buf = platform_exe_path();
    if (buf.empty()) return ".";
    size_t slash = buf.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return buf.substr(0, slash);
}

std::string platform_app_data_dir() {
    std::string xdg = _env("XDG_DATA_HOME");
    if (!xdg.empty()) return platform_join(xdg, "Vantle");
    std::string home = _env("HOME");
    if (!home.empty()) return platform_join(home, ".local/share/Vantle");
    return platform_get_exe_dir();
}

std::string platform_default_downloads_dir() {
    std::string home = _env("HOME");
    if (!home.empty()) return platform_join(home, "Downloads/Vantle");
    std::string exe = platform_get_exe_dir();
    return exe.empty() ? std::string("Downloads") : platform_join(exe, "Downloads");
}

static bool _is_executable_file(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return access(path.c_str(), X_OK) == 0;
}

Find_Result platform_find_in_path(const std::string& name) {
    if (name.empty()) return {};
    // A name with a slash is a path of its own, like a shell would take it.
    if (name.find('/') != std::string::npos) {
        if (_is_executable_file(name)) return {name, true};
        return {};
    }
    std::string path = _env("PATH");
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        // An empty PATH entry means the current folder.
        std::string dir = end > start ? path.substr(start, end - start) : std::string(".");
        std::string candidate = platform_join(dir, name);
        if (_is_executable_file(candidate)) return {candidate, true};
        start = end + 1;
    }
    return {};
}

bool platform_file_exists(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool platform_dir_exists(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool platform_create_dirs(const std::string& path) {
    if (path.empty()) return false;
    if (platform_dir_exists(path)) return true;
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            std::string part = path.substr(0, i);
            if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
    }
    return platform_dir_exists(path);
}

bool platform_read_file(const std::string& path, std::string& out) {
    out.clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            out.clear();
            return false;
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

Platform_Read platform_read_regular_file(const std::string& path, size_t max_bytes, std::string& out) {
    out.clear();
    // Non-blocking: a pipe or device named like a link file must not hold the reader.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return Platform_Read::Unreadable;
    struct stat st;
    Platform_Read result = Platform_Read::Ok;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) result = Platform_Read::Unreadable;
    else if (uint64_t(st.st_size) > max_bytes) result = Platform_Read::Too_Large;
    char buf[65536];
    while (result == Platform_Read::Ok) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) result = Platform_Read::Unreadable;
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
        // A file that grows while it is read is held to the same limit.
        if (out.size() > max_bytes) result = Platform_Read::Too_Large;
    }
    close(fd);
    if (result != Platform_Read::Ok) out.clear();
    return result;
}

static bool _write_whole_file(const std::string& path, const std::string& data, int create_flags) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | create_flags, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    bool ok = fsync(fd) == 0;
    return close(fd) == 0 && ok;
}

bool platform_write_file(const std::string& path, const std::string& data) {
    return _write_whole_file(path, data, O_TRUNC);
}

bool platform_write_new_file(const std::string& path, const std::string& data) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    close(fd);
    // The file is ours now: a failed write removes it, so a name left behind is always another's.
    if (_write_whole_file(path, data, O_TRUNC)) return true;
    unlink(path.c_str());
    return false;
}

int64_t platform_file_mtime(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return -1;
    return int64_t(st.st_mtime);
}

bool platform_rename_replace(const std::string& from, const std::string& to) {
    if (rename(from.c_str(), to.c_str()) != 0) return false;
    // Make the rename itself durable: sync the folder that holds the new name.
    size_t slash = to.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : to.substr(0, slash));
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return true;
}

bool platform_delete_file(const std::string& path) { return unlink(path.c_str()) == 0; }

bool platform_delete_tree(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) return unlink(path.c_str()) == 0;
    bool ok = true;
    for (const std::string& name : platform_list_dir(path))
        ok = platform_delete_tree(path + "/" + name) && ok;
    return rmdir(path.c_str()) == 0 && ok;
}

bool platform_copy_file(const std::string& from, const std::string& to) {
    std::string data;
    if (!platform_read_file(from, data)) return false;
    return platform_write_file(to, data);
}

bool platform_set_executable(const std::string& path) { return chmod(path.c_str(), 0755) == 0; }

std::vector<std::string> platform_list_dir(const std::string& path) {
    std::vector<std::string> names;
    DIR* d = opendir(path.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names.emplace_back(e->d_name);
    }
    closedir(d);
    return names;
}

// The crypto library checks engine downloads, a few times a year. Linked, it was mapped and
// relocated at every start (1.4 MB resident, 0.4 MB of it private); it is loaded at the first check
// instead. Only the digest calls are used.
#define VANTLE_CRYPTO_CALLS(X) \
    X(EVP_MD_CTX_new) X(EVP_MD_CTX_free) X(EVP_DigestInit_ex) X(EVP_DigestUpdate) X(EVP_DigestFinal_ex) \
    X(EVP_sha256) X(EVP_md5)
struct _Crypto {
    VANTLE_CRYPTO_CALLS(VANTLE_DYNLIB_FIELD)
};

static const _Crypto* _crypto() {
    return dynlib_load<_Crypto>(VANTLE_LIBCRYPTO_SONAME, [](void* lib, _Crypto& t) {
        bool ok = true;
        VANTLE_CRYPTO_CALLS(VANTLE_DYNLIB_TAKE)
        return ok;
    });
}

static std::string _digest_file(const std::string& path, decltype(&EVP_sha256) _Crypto::*md_of) {
    const _Crypto* c = _crypto();
    if (!c) return {};
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    EVP_MD_CTX* ctx = c->EVP_MD_CTX_new();
    bool ok = ctx && c->EVP_DigestInit_ex(ctx, (c->*md_of)(), nullptr) == 1;
    char buf[65536];
    while (ok) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        ok = c->EVP_DigestUpdate(ctx, buf, static_cast<size_t>(n)) == 1;
    }
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (ok) ok = c->EVP_DigestFinal_ex(ctx, out, &len) == 1;
    c->EVP_MD_CTX_free(ctx);
    close(fd);
    if (!ok) return {};
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < len; ++i) {
        text += hex[out[i] >> 4];
        text += hex[out[i] & 15];
    }
    return text;
}

std::string platform_sha256_file(const std::string& path) { return _digest_file(path, &_Crypto::EVP_sha256); }
std::string platform_md5_file(const std::string& path) { return _digest_file(path, &_Crypto::EVP_md5); }

namespace {
// The desktop entry (StartupWMClass=vantle) finds the window by its class. SDL would otherwise
// take the executable's name, which a renamed copy or a differently named link changes. SDL reads
// these from the environment when it creates the window.
const char* const _window_class_variables[] = {"SDL_VIDEO_X11_WMCLASS", "SDL_VIDEO_WAYLAND_WMCLASS"};
const char* const _window_class = "vantle";
}  // namespace

void platform_prepare_process() {
    for (const char* name : _window_class_variables) setenv(name, _window_class, 0);
    // Large blocks (font files, atlas pixels, pictures) get pages of their own that go back to the
    // system when freed. glibc otherwise raises this threshold after the first such free, and the
    // next ones land in the heap, which keeps their pages after the build that needed them.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
}

void platform_release_free_memory() { malloc_trim(0); }

// The class is ours alone: a player opened from a card (an SDL program, say) must not take it.
void platform_window_created() {
    for (const char* name : _window_class_variables) {
        const char* value = getenv(name);
        if (value && std::strcmp(value, _window_class) == 0) unsetenv(name);
    }
}

}  // namespace vantle
