// The database beside the settings file (vantle.db, SQLite in WAL mode): the queue as it was at the
// last commit, the download history and the start-up guard. Opening and restore (db.cpp), the
// writer thread that batches every change off the UI thread (db_writer.cpp), history (db_history.cpp).
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "config.h"
#include "ytdlp.h"

struct sqlite3;

namespace vantle {

// Bumped with every schema change; each step from one version to the next lives in db.cpp.
inline constexpr int db_schema_version = 2;
// The last lines of each item's log that survive a restart.
inline constexpr size_t db_log_lines_kept = 100;
// A running item's progress is written at most this often.
inline constexpr int64_t db_progress_interval_ns = 1'000'000'000;
// Changes that arrive together are gathered this long before one transaction writes them.
inline constexpr int64_t db_gather_ns = 250'000'000;
// A start whose restored queue has run this long without the program ending counts as survived.
inline constexpr int64_t db_restore_window_ns = 10'000'000'000;
// This many starts in a row that ended inside the restore window make the next one restore paused.
inline constexpr int64_t db_unclean_restore_limit = 2;

// The persistent part of one queue item.
struct Db_Item_Row {
    int64_t id = 0;
    std::string url;
    std::string video_id;
    std::string thumb_key;
    std::string title;
    std::string channel;
    int64_t duration = 0;
    Quality_Preset preset = Best_1080p_MP4;
    bool match_source_format = false;
    std::string format_id;
    std::string output_dir;
    std::string output_template;
    std::string output_path;
    bool file_exists = false;
    bool embed_thumbnail = false;
    bool embed_subtitles = false;
    bool sponsorblock_skip = false;
    std::string trim_from;
    std::string trim_to;
    int64_t playlist_index = 0;
    // The item's own download options. On disk without secrets (see Db_Secret); a row from before
    // options were kept (options_kept false) takes the settings' options at restore.
    Download_Options options;
    bool options_kept = true;
    int64_t secrets_left_out = 0;  // Db_Secret bits, as read from disk
    Item_Status status = Item_Status::Queued;
    float progress = 0.0f;
    int64_t downloaded_bytes = 0;
    int64_t total_bytes = 0;
    std::string error;
    std::vector<std::string> log;  // oldest first, at most db_log_lines_kept
};

// What of an item's options is not written to disk because it is a secret. Such a part is taken
// back from the settings at restore when the rest of it matches them, since the settings file
// holds it anyway; otherwise the item comes back without it.
enum Db_Secret : int64_t {
    Db_Secret_Proxy_Credentials = 1,  // the "user:password@" of the proxy address
    Db_Secret_Extra_Args = 2,         // extra arguments with a password, header value, ...
};

// One finished download.
struct Db_History_Row {
    int64_t id = 0;
    std::string title;
    std::string url;
    std::string video_id;
    std::string file_path;
    int64_t size = 0;
    Quality_Preset preset = Best_1080p_MP4;
    std::string format_id;
    std::string trim_from;
    std::string trim_to;
    int64_t finished_at = 0;  // seconds since 1970, UTC
    bool file_present = true;  // checked by the writer at open and on db_history_check_files
};

// What opening found; the application turns it into notices.
struct Db_Open_Report {
    bool opened = false;           // false: this run keeps nothing (the reason is in error)
    std::string error;
    std::string broken_path;       // an unreadable file was moved here and a new one started
    bool newer_schema = false;     // written by a newer Vantle: left untouched, not used
    bool restore_paused = false;   // the unclean-restore guard paused the restored queue
    int64_t restored_items = 0;
};

// A change the UI asks the writer to make beside the queue's own.
struct Db_Op {
    enum Kind { History_Remove, History_Clear, History_Prune, Check_Files } kind = History_Remove;
    int64_t id = 0;
};

// The writer's record of a row as last committed, to find what changed since.
struct _Db_Stored {
    Db_Item_Row row;
    size_t position = 0;
    uint64_t log_serial = 0;  // the item log's change counter when written (the row keeps no lines)
    int64_t progress_written_ns = 0;
};

struct Db {
    sqlite3* handle = nullptr;  // the writer's once started; before that and after the stop, the caller's
    std::string path;
    Downloader* downloader = nullptr;

    std::mutex lock;  // guards everything below up to the writer-only part
    std::condition_variable wake;
    std::condition_variable flushed;
    bool poked = false;
    bool stopping = false;
    int64_t flush_requested = 0;
    int64_t flush_done = 0;
    std::vector<Db_Op> ops;
    History_Keep history_keep = History_Keep::Forever;
    std::vector<Db_History_Row> history;  // oldest first
    int64_t history_serial = 0;           // bumped on every change of `history`
    bool writing_enabled = true;          // false from db_stop_writing on: nothing more is committed
    bool committing = false;              // the writer is in a round (outside the lock)
    int64_t gather_ns = db_gather_ns;     // tests shorten it
    std::thread writer;

    // Writer thread only (and the opener before the writer starts).
    std::unordered_map<int64_t, _Db_Stored> stored;
    std::vector<int64_t> stored_order;
    bool stored_paused = false;
    int64_t stored_next_id = 0;
    bool stored_any_active = false;
    int64_t unclean_restores = 0;   // the guard's count as stored
    int64_t restore_started_ns = 0;  // 0: no restore window open
    std::vector<Db_Item_Row> restored;  // read at open, handed to the queue by db_restore_queue
    bool restored_paused = false;
    int64_t restored_next_id = 0;

    Db() = default;
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;
    // A writer still running is stopped (not a clean quit): a thread may not outlive its record.
    ~Db();
};

// The default location, beside vantle.ini.
std::string db_path_default();

// Opens (or creates) the database, upgrading its schema, and reads the queue and history. An
// unreadable file is moved aside as PATH.broken-YYYYMMDD-HHMMSS and a new one started. Runs at
// start-up, before the first frame.
Db_Open_Report db_open(Db& db, const std::string& path);
// Puts the queue read at open into an empty downloader (ids, order, options, states, the log's
// tail); running items come back Queued, and the queue comes back paused when it was, or when the
// unclean-restore guard says so. Then starts the writer, which follows the downloader from here on.
// `settings` are the current download options: rows from before options were kept take them,
// and a secret left out of a row comes from them.
void db_restore_queue(Db& db, Downloader& d, Db_Open_Report& report,
                      const Download_Options& settings = Download_Options());
void db_start_writer(Db& db, Downloader& d);

// Something may have changed: the writer looks within db.gather_ns. Never waits for the disk.
void db_poke(Db& db);
// Waits until everything changed so far is committed (shutdown and tests).
void db_flush(Db& db);
// Commits what is pending, then writes nothing more: called before the downloader shuts down, so
// the stop of its children is not recorded and running items restore as queued.
void db_stop_writing(Db& db);
// Stops the writer (if running) and closes the file; clean marks a clean quit for the guard.
void db_close(Db& db, bool clean);

// ---- History (db_history.cpp) -----------------------------------------------------------------
// Newest first; only rows whose title, address or file path contains `search` (any letter case).
std::vector<Db_History_Row> db_history_list(Db& db, std::string_view search);
void db_history_remove(Db& db, int64_t id);
void db_history_clear(Db& db);
void db_history_set_keep(Db& db, History_Keep keep);
// Asks the writer to look again for each entry's file (the History view calls it when it opens).
void db_history_check_files(Db& db);
// What else makes a download distinct: an MP3 of a link is not the video fetched before.
struct Db_History_Request {
    Quality_Preset preset = Best_1080p_MP4;
    std::string_view format_id;  // a custom format; empty for a preset
    std::string_view trim_from, trim_to;
};
// The newest entry for an address (or, when video_id is not empty, for that video id) made by the
// same request and whose file is present; false when there is none.
bool db_history_find(Db& db, std::string_view url, std::string_view video_id, const Db_History_Request& request,
                     Db_History_Row& out);
int64_t db_history_serial(Db& db);

// ---- Internals shared by the module's files ---------------------------------------------------
bool _db_exec(sqlite3* h, const char* sql);
// Runs the upgrade steps up to `version` (at most db_schema_version); tests make older files.
bool _db_upgrade_to(sqlite3* h, int64_t version);
// The options as a restored item runs them: the row's, with what was left out taken from the
// settings where they match; `note` says what could not be taken back ("" when nothing).
Download_Options _db_restored_options(const Db_Item_Row& row, const Download_Options& settings, std::string& note);
void _db_row_from_item(const Queue_Item& item, Db_Item_Row& row);
// The history row a finished item leaves.
Db_History_Row _db_history_from_item(const Db_Item_Row& row, int64_t finished_at);
// Writer: one transaction for every change since the last; returns false when the write failed.
bool _db_commit_changes(Db& db, int64_t now_ns);
void _db_writer_proc(Db* db);
bool _db_insert_history(sqlite3* h, Db_History_Row& row);
void _db_apply_op(Db& db, const Db_Op& op, int64_t now_s);
bool _db_load_history(sqlite3* h, std::vector<Db_History_Row>& out);
bool _db_set_state(sqlite3* h, const char* key, int64_t value);

}  // namespace vantle
