// Opening the database: the file beside the settings, WAL mode, the schema and its upgrades, moving
// an unreadable file aside, reading the queue back and the guard against a start-up crash loop.
#include "db.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <unordered_set>

#include "platform_win.h"
#include "ytdlp_ops.h"
#include "ytdlp_options.h"

namespace vantle {

namespace {

constexpr const char* _db_file_name = "vantle.db";

// Step N takes a database at user_version N to N + 1. A step is never changed once released; a
// new column or table is a new step.
const char* const _upgrade_steps[db_schema_version] = {
    "CREATE TABLE items ("
    " id INTEGER PRIMARY KEY, position INTEGER NOT NULL,"
    " url TEXT NOT NULL DEFAULT '', video_id TEXT NOT NULL DEFAULT '', thumb_key TEXT NOT NULL DEFAULT '',"
    " title TEXT NOT NULL DEFAULT '', channel TEXT NOT NULL DEFAULT '', duration INTEGER NOT NULL DEFAULT 0,"
    " preset INTEGER NOT NULL DEFAULT 0, match_source_format INTEGER NOT NULL DEFAULT 0,"
    " format_id TEXT NOT NULL DEFAULT '', output_dir TEXT NOT NULL DEFAULT '',"
    " output_template TEXT NOT NULL DEFAULT '', output_path TEXT NOT NULL DEFAULT '',"
    " file_exists INTEGER NOT NULL DEFAULT 0, embed_thumbnail INTEGER NOT NULL DEFAULT 0,"
    " embed_subtitles INTEGER NOT NULL DEFAULT 0, sponsorblock_skip INTEGER NOT NULL DEFAULT 0,"
    " trim_from TEXT NOT NULL DEFAULT '', trim_to TEXT NOT NULL DEFAULT '',"
    " status INTEGER NOT NULL DEFAULT 0, progress REAL NOT NULL DEFAULT 0,"
    " downloaded_bytes INTEGER NOT NULL DEFAULT 0, total_bytes INTEGER NOT NULL DEFAULT 0,"
    " error TEXT NOT NULL DEFAULT '', log TEXT NOT NULL DEFAULT '');"
    "CREATE TABLE history ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL DEFAULT '', url TEXT NOT NULL DEFAULT '',"
    " video_id TEXT NOT NULL DEFAULT '', file_path TEXT NOT NULL DEFAULT '', size INTEGER NOT NULL DEFAULT 0,"
    " preset INTEGER NOT NULL DEFAULT 0, format_id TEXT NOT NULL DEFAULT '',"
    " trim_from TEXT NOT NULL DEFAULT '', trim_to TEXT NOT NULL DEFAULT '',"
    " finished_at INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX history_finished ON history(finished_at);"
    "CREATE TABLE state (key TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID;",
    // 1 -> 2: the item's list position and its own download options. Rows of version 1 keep
    // options_kept 0 and take the settings' options when restored.
    "ALTER TABLE items ADD COLUMN playlist_index INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE items ADD COLUMN options_kept INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE items ADD COLUMN rate_limit TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE items ADD COLUMN proxy TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE items ADD COLUMN sleep_requests TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE items ADD COLUMN sleep_interval TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE items ADD COLUMN retries TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE items ADD COLUMN force_ipv4 INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE items ADD COLUMN cookie_profile TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE items ADD COLUMN cookies_file TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE items ADD COLUMN sub_langs TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE items ADD COLUMN auto_subs INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE items ADD COLUMN most_compatible INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE items ADD COLUMN extra_args TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE items ADD COLUMN secrets_left_out INTEGER NOT NULL DEFAULT 0;",
};

struct _Stmt {
    sqlite3_stmt* s = nullptr;
    _Stmt(sqlite3* h, const char* sql) {
        if (sqlite3_prepare_v2(h, sql, -1, &s, nullptr) != SQLITE_OK) s = nullptr;
    }
    ~_Stmt() { sqlite3_finalize(s); }
    _Stmt(const _Stmt&) = delete;
    _Stmt& operator=(const _Stmt&) = delete;
};

std::string _column_text(sqlite3_stmt* s, int i) {
    const unsigned char* t = sqlite3_column_text(s, i);
    return t ? std::string(reinterpret_cast<const char*>(t), size_t(sqlite3_column_bytes(s, i))) : std::string();
}

int64_t _now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A stored number outside its enumeration (a damaged or hand-edited file) falls back to the default.
Item_Status _status_from(int64_t v) {
    return v >= 0 && v <= int64_t(Item_Status::Cancelled) ? Item_Status(v) : Item_Status::Failed;
}

Quality_Preset _preset_from(int64_t v) { return v >= 0 && v <= Custom_Format ? Quality_Preset(v) : Best_1080p_MP4; }

std::vector<std::string> _split_log(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) lines.emplace_back(text, start, end - start);
        start = end + 1;
    }
    if (lines.size() > db_log_lines_kept) lines.erase(lines.begin(), lines.end() - db_log_lines_kept);
    return lines;
}

bool _get_state(sqlite3* h, const char* key, int64_t& out) {
    _Stmt st(h, "SELECT value FROM state WHERE key = ?1");
    if (!st.s) return false;
    sqlite3_bind_text(st.s, 1, key, -1, SQLITE_STATIC);
    int rc = sqlite3_step(st.s);
    if (rc == SQLITE_ROW) out = sqlite3_column_int64(st.s, 0);
    return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

bool _load_items(sqlite3* h, std::vector<Db_Item_Row>& out) {
    _Stmt st(h,
             "SELECT id, url, video_id, thumb_key, title, channel, duration, preset, match_source_format, format_id,"
             " output_dir, output_template, output_path, file_exists, embed_thumbnail, embed_subtitles,"
             " sponsorblock_skip, trim_from, trim_to, status, progress, downloaded_bytes, total_bytes, error, log,"
             " playlist_index, options_kept, rate_limit, proxy, sleep_requests, sleep_interval, retries, force_ipv4,"
             " cookie_profile, cookies_file, sub_langs, auto_subs, most_compatible, extra_args, secrets_left_out"
             " FROM items ORDER BY position, id");
    if (!st.s) return false;
    std::unordered_set<int64_t> seen;
    int rc;
    while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
        Db_Item_Row r;
        int c = 0;
        r.id = sqlite3_column_int64(st.s, c++);
        r.url = _column_text(st.s, c++);
        r.video_id = _column_text(st.s, c++);
        r.thumb_key = _column_text(st.s, c++);
        r.title = _column_text(st.s, c++);
        r.channel = _column_text(st.s, c++);
        r.duration = sqlite3_column_int64(st.s, c++);
        r.preset = _preset_from(sqlite3_column_int64(st.s, c++));
        r.match_source_format = sqlite3_column_int64(st.s, c++) != 0;
        r.format_id = _column_text(st.s, c++);
        r.output_dir = _column_text(st.s, c++);
        r.output_template = _column_text(st.s, c++);
        r.output_path = _column_text(st.s, c++);
        r.file_exists = sqlite3_column_int64(st.s, c++) != 0;
        r.embed_thumbnail = sqlite3_column_int64(st.s, c++) != 0;
        r.embed_subtitles = sqlite3_column_int64(st.s, c++) != 0;
        r.sponsorblock_skip = sqlite3_column_int64(st.s, c++) != 0;
        r.trim_from = _column_text(st.s, c++);
        r.trim_to = _column_text(st.s, c++);
        r.status = _status_from(sqlite3_column_int64(st.s, c++));
        r.progress = float(sqlite3_column_double(st.s, c++));
        if (!(r.progress >= 0.0f && r.progress <= 1.0f)) r.progress = 0.0f;
        r.downloaded_bytes = sqlite3_column_int64(st.s, c++);
        r.total_bytes = sqlite3_column_int64(st.s, c++);
        r.error = _column_text(st.s, c++);
        r.log = _split_log(_column_text(st.s, c++));
        r.playlist_index = std::max<int64_t>(0, sqlite3_column_int64(st.s, c++));
        r.options_kept = sqlite3_column_int64(st.s, c++) != 0;
        Download_Options& o = r.options;
        o.rate_limit = _column_text(st.s, c++);
        o.proxy = _column_text(st.s, c++);
        o.sleep_requests = _column_text(st.s, c++);
        o.sleep_interval = _column_text(st.s, c++);
        o.retries = _column_text(st.s, c++);
        o.force_ipv4 = sqlite3_column_int64(st.s, c++) != 0;
        o.cookie_profile = _column_text(st.s, c++);
        o.cookies_file = _column_text(st.s, c++);
        o.sub_langs = _column_text(st.s, c++);
        o.auto_subs = sqlite3_column_int64(st.s, c++) != 0;
        o.most_compatible = sqlite3_column_int64(st.s, c++) != 0;
        o.extra_args = _column_text(st.s, c++);
        r.secrets_left_out = sqlite3_column_int64(st.s, c++);
        if (r.id <= 0) continue;  // ids start at 1; a row without one cannot be addressed
        // A damaged file can list one row twice (the same id under two pages): the first one read wins.
        if (!seen.insert(r.id).second) continue;
        out.push_back(std::move(r));
    }
    return rc == SQLITE_DONE;
}

bool _read_version(sqlite3* h, int64_t& version) {
    _Stmt st(h, "PRAGMA user_version");
    if (!st.s || sqlite3_step(st.s) != SQLITE_ROW) return false;
    version = sqlite3_column_int64(st.s, 0);
    return true;
}

bool _check_version(sqlite3* h, Db_Open_Report& report) {
    int64_t version = 0;
    if (!_read_version(h, version)) {
        report.error = sqlite3_errmsg(h);
        return false;
    }
    report.newer_schema = version > db_schema_version;
    return !report.newer_schema && version >= 0;
}

// Brings the schema to db_schema_version. False when the file is not a database we can use.
bool _upgrade(sqlite3* h, Db_Open_Report& report) {
    return _check_version(h, report) && _db_upgrade_to(h, db_schema_version);
}

// Everything that must succeed for the file to count as readable.
bool _open_and_read(Db& db, const std::string& path, Db_Open_Report& report) {
    int rc = sqlite3_open_v2(path.c_str(), &db.handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        report.error = db.handle ? sqlite3_errmsg(db.handle) : sqlite3_errstr(rc);
        return false;
    }
    sqlite3* h = db.handle;
    sqlite3_busy_timeout(h, 2000);
    // A newer program's file is not touched at all, not even by the switch to WAL.
    if (!_check_version(h, report)) return false;
    // WAL keeps a reader (the next start) from ever seeing half a transaction; NORMAL syncs at
    // checkpoints, which loses nothing when only the program dies.
    {
        _Stmt st(h, "PRAGMA journal_mode=WAL");
        if (!st.s || sqlite3_step(st.s) != SQLITE_ROW) {
            report.error = sqlite3_errmsg(h);
            return false;
        }
    }
    if (!_db_exec(h, "PRAGMA synchronous=NORMAL") || !_upgrade(h, report)) {
        if (report.error.empty()) report.error = sqlite3_errmsg(h);
        return false;
    }
    int64_t paused = 0, next_id = 0, unclean = 0;
    if (!_get_state(h, "paused", paused) || !_get_state(h, "next_id", next_id) ||
        !_get_state(h, "unclean_restores", unclean) || !_load_items(h, db.restored) ||
        !_db_load_history(h, db.history)) {
        report.error = sqlite3_errmsg(h);
        return false;
    }
    db.restored_paused = paused != 0;
    db.restored_next_id = next_id;
    db.unclean_restores = unclean;
    return true;
}

void _close_handle(Db& db) {
    if (db.handle) sqlite3_close_v2(db.handle);
    db.handle = nullptr;
    db.restored.clear();
    db.history.clear();
}

std::string _broken_name(const std::string& path) {
    std::time_t t = std::time(nullptr);
    // Start-up only, on one thread: the shared buffer of std::gmtime is safe here.
    const std::tm* tm = std::gmtime(&t);
    char stamp[32] = "00000000-000000";
    if (tm) std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", tm);
    std::string name = path + ".broken-" + stamp;
    // Two broken files within a second keep both.
    for (int n = 2; platform_file_exists(name); ++n) name = path + ".broken-" + stamp + "-" + std::to_string(n);
    return name;
}

// The journal files belong to the broken file: they go with it, or a new database would replay them.
bool _move_aside(const std::string& path, std::string& moved_to) {
    moved_to = _broken_name(path);
    if (!platform_rename_replace(path, moved_to)) return false;
    if (platform_file_exists(path + "-wal")) platform_rename_replace(path + "-wal", moved_to + "-wal");
    platform_delete_file(path + "-shm");
    return true;
}

}  // namespace

bool _db_exec(sqlite3* h, const char* sql) { return sqlite3_exec(h, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Each step and its version bump commit together, so a crash between steps resumes at the next.
bool _db_upgrade_to(sqlite3* h, int64_t target) {
    int64_t version = 0;
    if (!_read_version(h, version) || version < 0 || target > db_schema_version) return false;
    for (int64_t v = version; v < target; ++v) {
        char bump[64];
        std::snprintf(bump, sizeof bump, "PRAGMA user_version = %lld;", (long long)(v + 1));
        if (!_db_exec(h, "BEGIN IMMEDIATE")) return false;
        if (!_db_exec(h, _upgrade_steps[v]) || !_db_exec(h, bump) || !_db_exec(h, "COMMIT")) {
            _db_exec(h, "ROLLBACK");
            return false;
        }
    }
    return true;
}

Download_Options _db_restored_options(const Db_Item_Row& row, const Download_Options& settings, std::string& note) {
    note.clear();
    if (!row.options_kept) return settings;
    Download_Options o = row.options;
    // Notifications follow the settings; they do not change what the run does.
    o.notify = settings.notify;
    if (row.secrets_left_out & Db_Secret_Proxy_Credentials) {
        if (ytdlp_proxy_without_credentials(settings.proxy) == o.proxy) o.proxy = settings.proxy;
        else note = "The proxy's user name and password are not kept across restarts and the proxy setting has "
                    "changed since: this item uses the proxy without them.";
    }
    if (row.secrets_left_out & Db_Secret_Extra_Args) {
        if (ytdlp_extra_args_without_secrets(settings.extra_args) == o.extra_args) {
            o.extra_args = settings.extra_args;
        } else {
            if (!note.empty()) note += ' ';
            note += "Extra arguments with a password or header value are not kept across restarts and the setting "
                    "has changed since: this item runs without them.";
        }
    }
    return o;
}

bool _db_set_state(sqlite3* h, const char* key, int64_t value) {
    _Stmt st(h, "INSERT INTO state(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = ?2");
    if (!st.s) return false;
    sqlite3_bind_text(st.s, 1, key, -1, SQLITE_STATIC);
    sqlite3_bind_int64(st.s, 2, value);
    return sqlite3_step(st.s) == SQLITE_DONE;
}

std::string db_path_default() { return platform_join(platform_app_data_dir(), _db_file_name); }

Db_Open_Report db_open(Db& db, const std::string& path) {
    Db_Open_Report report;
    db.path = path;
    platform_create_dirs(platform_folder_part(path));
    if (_open_and_read(db, path, report)) {
        report.opened = true;
        return report;
    }
    _close_handle(db);
    if (report.newer_schema) {
        report.error = "written by a newer version";
        return report;
    }
    // Unreadable: keep the file for whoever wants to look at it, and start afresh.
    if (platform_file_exists(path) && !_move_aside(path, report.broken_path)) {
        report.broken_path.clear();
        return report;
    }
    Db_Open_Report second;
    if (_open_and_read(db, path, second)) {
        report.opened = true;
        return report;
    }
    _close_handle(db);
    report.error = second.error;
    return report;
}

void db_restore_queue(Db& db, Downloader& d, Db_Open_Report& report, const Download_Options& settings) {
    if (!db.handle) return;
    const bool guard = db.unclean_restores >= db_unclean_restore_limit && !db.restored.empty();
    int64_t max_id = 0;
    std::vector<uint64_t> log_serials;  // per restored row: its log as written
    {
        std::lock_guard<std::mutex> hold(d.lock);
        for (Db_Item_Row& r : db.restored) {
            auto* item = new Queue_Item();
            item->id = r.id;
            item->url = r.url;
            item->video_id = r.video_id;
            item->thumb_key = r.thumb_key;
            item->title = r.title;
            item->channel = r.channel;
            item->duration = r.duration;
            item->preset = r.preset;
            item->match_source_format = r.match_source_format;
            item->format_id = r.format_id;
            item->output_dir = r.output_dir;
            item->output_template = r.output_template;
            item->output_path = r.output_path;
            item->file_exists = r.file_exists;
            item->embed_thumbnail = r.embed_thumbnail;
            item->embed_subtitles = r.embed_subtitles;
            item->sponsorblock_skip = r.sponsorblock_skip;
            item->trim_from = r.trim_from;
            item->trim_to = r.trim_to;
            item->playlist_index = r.playlist_index;
            std::string note;
            item->options = _db_restored_options(r, settings, note);
            // The stored copy is the item as it runs; a row without options of its own stays
            // marked so, and the writer's first round gives it the ones it now has.
            r.options = item->options;
            // A run the last process did not finish starts again; yt-dlp continues its partial file.
            if (r.status == Item_Status::Downloading || r.status == Item_Status::Merging) {
                r.status = Item_Status::Queued;
            }
            item->status = r.status;
            item->progress = item->display_progress = r.progress;
            item->downloaded_bytes = r.downloaded_bytes;
            item->total_bytes = r.total_bytes;
            item->error = r.error;
            item_log_assign(item->log, r.log);
            log_serials.push_back(item->log.appended);
            if (!note.empty()) _append_item_log_locked(*item, note);
            if (item->status == Item_Status::Failed) item->hint = _failure_hint_locked(*item);
            item_log_pack(item->log);
            if (r.id > max_id) max_id = r.id;
            d.queue.push_back(item);
        }
        d.next_id = std::max({d.next_id, db.restored_next_id, max_id + 1});
        d.paused = db.restored_paused || guard;
    }
    report.restored_items = int64_t(db.restored.size());
    report.restore_paused = guard;
    // The writer starts from what is on disk, so only real changes are written.
    db.stored.clear();
    db.stored_order.clear();
    for (size_t i = 0; i < db.restored.size(); ++i) {
        Db_Item_Row& r = db.restored[i];
        int64_t id = r.id;
        _Db_Stored& s = db.stored[id];
        s.log_serial = log_serials[i];
        s.position = i;
        s.row = std::move(r);
        std::vector<std::string>().swap(s.row.log);  // the queue holds the lines
        db.stored_order.push_back(id);
    }
    db.restored.clear();
    db.restored.shrink_to_fit();
    db.stored_paused = db.restored_paused;
    db.stored_next_id = db.restored_next_id;
    // Count this start as unclean until it has run the restore window or quits cleanly.
    if (!db.stored.empty()) {
        db.unclean_restores += 1;
        _db_set_state(db.handle, "unclean_restores", db.unclean_restores);
        db.restore_started_ns = _now_ns();
    }
}

Db::~Db() {
    if (handle || writer.joinable()) db_close(*this, false);
}

void db_close(Db& db, bool clean) {
    db_stop_writing(db);
    {
        std::lock_guard<std::mutex> hold(db.lock);
        db.stopping = true;
    }
    db.wake.notify_all();
    if (db.writer.joinable()) db.writer.join();
    if (db.handle && clean) _db_set_state(db.handle, "unclean_restores", 0);
    if (db.handle) {
        // A clean close folds the WAL back into the main file.
        sqlite3_close_v2(db.handle);
        db.handle = nullptr;
    }
    db.stored.clear();
    db.stored_order.clear();
    db.downloader = nullptr;
}

}  // namespace vantle
