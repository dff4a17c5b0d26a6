// Taking one program out of a downloaded zip archive with libarchive.
#include <archive.h>
#include <archive_entry.h>

#include <cstdio>

#include "engine.h"
#include "platform_win.h"

namespace vantle {

namespace {

bool _cancelled(Engine& engine) {
    std::lock_guard<std::mutex> g(engine.lock);
    return engine.cancel_requested;
}

std::string _base_name(const char* path) {
    std::string s = path != nullptr ? path : "";
    size_t slash = s.find_last_of('/');
    return slash == std::string::npos ? s : s.substr(slash + 1);
}

// Copies the current entry's data to dest; false with a reason on a read or write failure.
bool _copy_entry(Engine& engine, archive* a, const std::string& dest, std::string& error) {
    std::FILE* out = std::fopen(dest.c_str(), "wb");
    if (out == nullptr) {
        error = "Could not write " + dest;
        return false;
    }
    char buf[65536];
    bool ok = true;
    for (;;) {
        la_ssize_t n = archive_read_data(a, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            error = std::string("The archive is damaged: ") + archive_error_string(a);
            ok = false;
            break;
        }
        if (std::fwrite(buf, 1, static_cast<size_t>(n), out) != static_cast<size_t>(n)) {
            error = "Could not write " + dest;
            ok = false;
            break;
        }
        if (_cancelled(engine)) {
            error = "Cancelled";
            ok = false;
            break;
        }
    }
    if (std::fclose(out) != 0 && ok) {
        error = "Could not write " + dest;
        ok = false;
    }
    if (!ok) platform_delete_file(dest);
    return ok;
}

}  // namespace

bool _engine_unzip_member(Engine& engine, const std::string& archive_path, const std::string& member_name,
                          const std::string& dest, std::string& error) {
    archive* a = archive_read_new();
    archive_read_support_format_zip(a);
    if (archive_read_open_filename(a, archive_path.c_str(), 65536) != ARCHIVE_OK) {
        error = std::string("The archive cannot be read: ") + archive_error_string(a);
        archive_read_free(a);
        return false;
    }
    bool found = false, ok = false;
    archive_entry* entry = nullptr;
    for (;;) {
        int r = archive_read_next_header(a, &entry);
        if (r == ARCHIVE_EOF) break;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
            error = std::string("The archive is damaged: ") + archive_error_string(a);
            break;
        }
        if (archive_entry_filetype(entry) != AE_IFREG || _base_name(archive_entry_pathname(entry)) != member_name)
            continue;
        found = true;
        ok = _copy_entry(engine, a, dest, error);
        break;
    }
    if (!found && error.empty()) error = member_name + " is not in the archive";
    archive_read_free(a);
    return ok;
}

}  // namespace vantle
