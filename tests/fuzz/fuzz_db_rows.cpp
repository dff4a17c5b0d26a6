// Database rows read back: any bytes as the vantle.db a start finds. Opening either reads it or
// moves it aside and starts afresh; what it read goes into the queue, whose ids stay unique and
// whose items never come back running nor at a negative list position. The settings hold a proxy
// with credentials and extra arguments, so a row's left-out secrets are looked up in them.
#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "db.h"
#include "ytdlp_ops.h"

namespace {

const std::string& _dir() {
    static const std::string dir = [] {
        char name[] = "/tmp/vantle-fuzz-db-XXXXXX";
        if (!mkdtemp(name)) std::abort();
        return std::string(name);
    }();
    return dir;
}

// The file, its -wal and -shm, and any copy moved aside.
void _empty_dir(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") unlink((dir + "/" + name).c_str());
    }
    closedir(d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = _dir() + "/vantle.db";
    _empty_dir(_dir());
    if (size > 0) {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) std::abort();
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    {
        vantle::Db db;
        vantle::Downloader d;
        vantle::Db_Open_Report report = vantle::db_open(db, path);
        vantle::Download_Options settings;
        settings.proxy = "http://me:pw@127.0.0.1:3128";
        settings.extra_args = "--referer 'http://127.0.0.1/a b'";
        vantle::db_restore_queue(db, d, report, settings);
        std::set<int64_t> ids;
        for (const vantle::Queue_Item* item : d.queue) {
            if (!ids.insert(item->id).second) __builtin_trap();
            const int64_t status = int64_t(item->status);
            if (status < int64_t(vantle::Item_Status::Queued) || status > int64_t(vantle::Item_Status::Cancelled))
                __builtin_trap();
            if (item->status == vantle::Item_Status::Downloading || item->status == vantle::Item_Status::Merging)
                __builtin_trap();
            if (item->playlist_index < 0) __builtin_trap();
        }
        vantle::db_close(db, false);
        vantle::ytdlp_shutdown(d);
    }
    _empty_dir(_dir());
    return 0;
}
