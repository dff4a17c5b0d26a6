// Taking one program out of a downloaded zip archive with libarchive, loaded by name at the first
// unpacking (a Deno install): linked, it and the libraries it needs were mapped at every start.
#include <archive.h>
#include <archive_entry.h>

#include <cstdio>

#include "dynlib_posix.h"
#include "engine.h"
#include "platform_win.h"

namespace vantle {

namespace {

// The one list of libarchive calls in use. It is expanded twice, once into the fields of _Zip and
// once into the lookups in _zip, so a new call is added here and both stay in step.
#define VANTLE_ZIP_CALLS(X)                                                                                   \
    X(archive_read_new) X(archive_read_support_format_zip) X(archive_read_open_filename) X(archive_error_string) \
    X(archive_read_free) X(archive_read_next_header) X(archive_read_data) X(archive_entry_filetype)             \
    X(archive_entry_pathname)
struct _Zip {
    VANTLE_ZIP_CALLS(VANTLE_DYNLIB_FIELD)
};

// Gives the table of loaded calls, or null when libarchive cannot be used; _engine_unzip_member
// turns null into an error message.
const _Zip* _zip() {
    return dynlib_load<_Zip>(VANTLE_LIBARCHIVE_SONAME, [](void* lib, _Zip& t) {
        bool ok = true;
        VANTLE_ZIP_CALLS(VANTLE_DYNLIB_TAKE)
        return ok;
    });
}

// Takes the lock for a single read of the flag, so the copy loop does not hold it while it reads
// and writes.
bool _cancelled(Engine& engine) {
    std::lock_guard<std::mutex> g(engine.lock);
    return engine.cancel_requested;
}

// Gives the part after the last slash: "bin/deno" becomes "deno", and a name without a slash comes
// back whole. A null path counts as empty, and "bin/" gives "" too.
std::string _base_name(const char* path) {
    std::string s = path != nullptr ? path : "";
    size_t slash = s.find_last_of('/');
    return slash == std::string::npos ? s : s.substr(slash + 1);
}

// Copies the current entry's data to dest; false with a reason on a read or write failure.
bool _copy_entry(const _Zip& z, Engine& engine, archive* a, const std::string& dest, std::string& error) {
    std::FILE* out = std::fopen(dest.c_str(), "wb");
    if (out == nullptr) {
        error = "Could not write " + dest;
        return false;
    }
    char buf[65536];
    bool ok = true;
    for (;;) {
        // The result is the number of bytes read, 0 at the end of the entry and negative on
        // failure.
        la_ssize_t n = z.archive_read_data(a, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            error = std::string("The archive is damaged: ") + z.archive_error_string(a);
            ok = false;
            break;
        }
        // A short write counts as failure, as it does when the disk is full.
        if (std::fwrite(buf, 1, static_cast<size_t>(n), out) != static_cast<size_t>(n)) {
            error = "Could not write " + dest;
            ok = false;
            break;
        }
        // Checked after each block, so at most one further block of 64 KiB is written once a
        // cancel is requested.
        if (_cancelled(engine)) {
            error = "Cancelled";
            ok = false;
            break;
        }
    }
    // Closing flushes what stdio still buffers, so a write error may show up only here. The file
    // is closed in every case, but an earlier error keeps its own message.
    if (std::fclose(out) != 0 && ok) {
        error = "Could not write " + dest;
        ok = false;
    }
    // A partial file must not remain under the final name, where it could pass for a complete
    // program.
    if (!ok) platform_delete_file(dest);
    return ok;
}

}  // namespace

// Walks the archive's headers until a regular file has the wanted base name, in whatever folder it
// lies, and copies that one to dest. error must arrive empty, because it is not cleared here.
bool _engine_unzip_member(Engine& engine, const std::string& archive_path, const std::string& member_name,
                          const std::string& dest, std::string& error) {
    const _Zip* loaded = _zip();
    if (!loaded) {
        error = "The archive cannot be read: libarchive is missing";
        return false;
    }
    const _Zip& z = *loaded;
    archive* a = z.archive_read_new();
    z.archive_read_support_format_zip(a);
    if (z.archive_read_open_filename(a, archive_path.c_str(), 65536) != ARCHIVE_OK) {
        error = std::string("The archive cannot be read: ") + z.archive_error_string(a);
        z.archive_read_free(a);
        return false;
    }
    bool found = false, ok = false;
    archive_entry* entry = nullptr;
    for (;;) {
        int r = z.archive_read_next_header(a, &entry);
        if (r == ARCHIVE_EOF) break;
        // A warning still leaves a usable entry, so the walk goes on; other results end it.
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
            error = std::string("The archive is damaged: ") + z.archive_error_string(a);
            break;
        }
        // The type test skips folders that share the program's name. Asking for the next header
        // passes over the skipped entry's data.
        if (z.archive_entry_filetype(entry) != AE_IFREG || _base_name(z.archive_entry_pathname(entry)) != member_name)
            continue;
        found = true;
        ok = _copy_entry(z, engine, a, dest, error);
        // The first match decides, even if copying it failed.
        break;
    }
    if (!found && error.empty()) error = member_name + " is not in the archive";
    // The error text belongs to the archive object, so it is copied into error before this call
    // frees it.
    z.archive_read_free(a);
    return ok;
}

}  // namespace vantle
