// The download history: one row per finished download, kept in memory for the History view and
// the "downloaded on" check, and written by the writer thread (removals, clearing, retention).
#include <sqlite3.h>

#include <algorithm>
#include <ctime>

#include "db.h"
#include "platform_win.h"
#include "text.h"
#include "wake.h"

namespace vantle {

namespace {

// 30 * 24 * 3600 = 2,592,000 seconds, the unit finished_at is kept in.
constexpr int64_t _days_30_s = 30 * 24 * 3600;

// An empty needle matches every text, so an empty search lists the whole history.
bool _contains_ignore_case(std::string_view text, std::string_view needle) {
    if (needle.empty()) return true;
    if (needle.size() > text.size()) return false;
    // The last start that still fits is text.size() - needle.size(): for 5 characters and a needle
    // of 3, i runs from 0 to 2.
    for (size_t i = 0; i + needle.size() <= text.size(); ++i)
        if (ascii_equals_ignore_case(text.substr(i, needle.size()), needle)) return true;
    return false;
}

// The writer's wait condition looks at db.ops itself, so no poke is needed. The notify comes after
// the lock is released, so the woken writer does not run straight into a held mutex. Callers must
// not hold db.lock, which is not recursive.
void _push_op(Db& db, Db_Op op) {
    {
        std::lock_guard<std::mutex> hold(db.lock);
        db.ops.push_back(op);
    }
    db.wake.notify_one();
}

// Rows with finished_at below the result are dropped. Off gives INT64_MAX, so everything goes;
// Forever gives INT64_MIN, so nothing does. With 30 days and now_s = 10,000,000 the cutoff is
// 7,408,000, and a row finished at exactly that second stays.
int64_t _keep_cutoff(History_Keep keep, int64_t now_s) {
    if (keep == History_Keep::Off) return INT64_MAX;
    if (keep == History_Keep::Days_30) return now_s - _days_30_s;
    return INT64_MIN;
}

}  // namespace

// The id stays 0 here; _db_insert_history fills it in once the row is in the table.
Db_History_Row _db_history_from_item(const Db_Item_Row& r, int64_t finished_at) {
    Db_History_Row h;
    h.title = r.title;
    h.url = r.url;
    h.video_id = r.video_id;
    h.file_path = r.output_path;
    // Without a known total the bytes fetched stand in: total 0 and downloaded 5000 give a size of
    // 5000.
    h.size = r.total_bytes > 0 ? r.total_bytes : r.downloaded_bytes;
    h.preset = r.preset;
    h.format_id = r.format_id;
    h.trim_from = r.trim_from;
    h.trim_to = r.trim_to;
    h.finished_at = finished_at;
    // Taken from the item's flag without looking at the disk, because _collect_locked calls this
    // while it holds the downloader's lock.
    h.file_present = r.file_exists;
    return h;
}

bool _db_insert_history(sqlite3* h, Db_History_Row& row) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(h,
                           "INSERT INTO history(title, url, video_id, file_path, size, preset, format_id, trim_from,"
                           " trim_to, finished_at) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10)",
                           -1, &s, nullptr) != SQLITE_OK)
        return false;
    const std::string* texts[] = {&row.title, &row.url, &row.video_id, &row.file_path};
    for (int i = 0; i < 4; ++i) sqlite3_bind_text(s, i + 1, texts[i]->data(), int(texts[i]->size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(s, 5, row.size);
    sqlite3_bind_int64(s, 6, int64_t(row.preset));
    sqlite3_bind_text(s, 7, row.format_id.data(), int(row.format_id.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 8, row.trim_from.data(), int(row.trim_from.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 9, row.trim_to.data(), int(row.trim_to.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(s, 10, row.finished_at);
    // An INSERT yields no rows, so SQLITE_DONE is the one result that means success.
    bool ok = sqlite3_step(s) == SQLITE_DONE;
    sqlite3_finalize(s);
    // The last rowid belongs to the connection, so it is read before another insert can replace
    // it.
    if (ok) row.id = sqlite3_last_insert_rowid(h);
    return ok;
}

// Appends to `out` oldest first, the order db.history keeps; downloads finished in the same second
// are ordered by id. On false, `out` may already hold some rows.
bool _db_load_history(sqlite3* h, std::vector<Db_History_Row>& out) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(h,
                           "SELECT id, title, url, video_id, file_path, size, preset, format_id, trim_from, trim_to,"
                           " finished_at FROM history ORDER BY finished_at, id",
                           -1, &s, nullptr) != SQLITE_OK)
        return false;
    // A NULL column becomes an empty string. The byte count is asked for after the text, so it is
    // the length of the UTF-8 form just fetched.
    auto text = [&](int i) {
        const unsigned char* t = sqlite3_column_text(s, i);
        return t ? std::string(reinterpret_cast<const char*>(t), size_t(sqlite3_column_bytes(s, i))) : std::string();
    };
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        Db_History_Row r;
        r.id = sqlite3_column_int64(s, 0);
        r.title = text(1);
        r.url = text(2);
        r.video_id = text(3);
        r.file_path = text(4);
        r.size = sqlite3_column_int64(s, 5);
        int64_t preset = sqlite3_column_int64(s, 6);
        // A stored number outside 0..Custom_Format, such as -1, falls back to the default preset
        // instead of becoming an invalid enum value.
        r.preset = preset >= 0 && preset <= Custom_Format ? Quality_Preset(preset) : Best_1080p_MP4;
        r.format_id = text(7);
        r.trim_from = text(8);
        r.trim_to = text(9);
        r.finished_at = sqlite3_column_int64(s, 10);
        out.push_back(std::move(r));
    }
    sqlite3_finalize(s);
    // The loop ends on anything but a row, so this tells a complete read from one cut short by an
    // error.
    return rc == SQLITE_DONE;
}

// Writer thread, inside its transaction (file checks outside it).
void _db_apply_op(Db& db, const Db_Op& op, int64_t now_s) {
    sqlite3* h = db.handle;
    switch (op.kind) {
        case Db_Op::History_Remove: {
            sqlite3_stmt* s = nullptr;
            if (sqlite3_prepare_v2(h, "DELETE FROM history WHERE id = ?1", -1, &s, nullptr) == SQLITE_OK) {
                sqlite3_bind_int64(s, 1, op.id);
                sqlite3_step(s);
            }
            // Finalizing a null statement does nothing, so a failed prepare needs no branch of its
            // own.
            sqlite3_finalize(s);
            break;
        }
        case Db_Op::History_Clear: _db_exec(h, "DELETE FROM history"); break;
        case Db_Op::History_Prune: {
            History_Keep keep;
            {
                // The setting is read when the operation runs, not when it was queued. The writer
                // holds no db.lock while it applies operations, which is what lets this take it.
                std::lock_guard<std::mutex> hold(db.lock);
                keep = db.history_keep;
            }
            if (keep == History_Keep::Forever) break;
            sqlite3_stmt* s = nullptr;
            if (sqlite3_prepare_v2(h, "DELETE FROM history WHERE finished_at < ?1", -1, &s, nullptr) == SQLITE_OK) {
                sqlite3_bind_int64(s, 1, _keep_cutoff(keep, now_s));
                sqlite3_step(s);
            }
            sqlite3_finalize(s);
            break;
        }
        case Db_Op::Check_Files: {
            std::vector<std::pair<int64_t, std::string>> paths;
            {
                // The paths are copied out first, so the disk is checked without the lock and a
                // slow drive does not block the UI thread.
                std::lock_guard<std::mutex> hold(db.lock);
                for (const Db_History_Row& r : db.history) paths.emplace_back(r.id, r.file_path);
            }
            std::vector<std::pair<int64_t, bool>> present;
            // An entry without a path counts as missing.
            for (const auto& [id, path] : paths) present.emplace_back(id, !path.empty() && platform_file_exists(path));
            std::lock_guard<std::mutex> hold(db.lock);
            // Entries may have been removed while the lock was free, so results are paired by id.
            // Both lists keep the same order, so one forward walk is enough: with results for 1,
            // 2, 3 and history now 1, 3, j steps over 2.
            size_t j = 0;
            for (Db_History_Row& r : db.history) {
                while (j < present.size() && present[j].first != r.id) ++j;
                if (j == present.size()) break;
                r.file_present = present[j].second;
            }
            // Raised even when no flag changed.
            db.history_serial += 1;
            wake_post();
            break;
        }
    }
}

// Walks the oldest-first list backwards and returns copies, which stay valid after the lock is
// released.
std::vector<Db_History_Row> db_history_list(Db& db, std::string_view search) {
    std::vector<Db_History_Row> rows;
    std::lock_guard<std::mutex> hold(db.lock);
    for (auto it = db.history.rbegin(); it != db.history.rend(); ++it) {
        if (_contains_ignore_case(it->title, search) || _contains_ignore_case(it->url, search) ||
            _contains_ignore_case(it->file_path, search))
            rows.push_back(*it);
    }
    return rows;
}

// The row leaves memory at once, so the next listing lacks it, and the writer deletes it from disk
// later. An unknown id queues nothing.
void db_history_remove(Db& db, int64_t id) {
    {
        std::lock_guard<std::mutex> hold(db.lock);
        auto it = std::find_if(db.history.begin(), db.history.end(), [&](const Db_History_Row& r) { return r.id == id; });
        if (it == db.history.end()) return;
        db.history.erase(it);
        db.history_serial += 1;
    }
    // Outside the block above, because _push_op takes the same lock.
    _push_op(db, {Db_Op::History_Remove, id});
}

void db_history_clear(Db& db) {
    {
        std::lock_guard<std::mutex> hold(db.lock);
        db.history.clear();
        db.history_serial += 1;
    }
    _push_op(db, {Db_Op::History_Clear, 0});
}

// Memory is pruned here with the same cutoff rule the writer applies on disk. The setting also
// decides in each later round whether a finished download gets a row. Forever drops nothing, so it
// queues no operation.
void db_history_set_keep(Db& db, History_Keep keep) {
    {
        std::lock_guard<std::mutex> hold(db.lock);
        db.history_keep = keep;
        if (keep != History_Keep::Forever) {
            const int64_t cutoff = _keep_cutoff(keep, int64_t(std::time(nullptr)));
            std::erase_if(db.history, [&](const Db_History_Row& r) { return r.finished_at < cutoff; });
            db.history_serial += 1;
        }
    }
    if (keep != History_Keep::Forever) _push_op(db, {Db_Op::History_Prune, 0});
}

void db_history_check_files(Db& db) { _push_op(db, {Db_Op::Check_Files, 0}); }

// A custom format id decides alone and the preset is then ignored; with no format id on either
// side the presets must agree. Trim points are compared as text, so "0:30" and "00:30" count as
// different.
static bool _same_request(const Db_History_Row& row, const Db_History_Request& request) {
    if (row.format_id != request.format_id) return false;
    if (request.format_id.empty() && row.preset != request.preset) return false;
    return row.trim_from == request.trim_from && row.trim_to == request.trim_to;
}

bool db_history_find(Db& db, std::string_view url, std::string_view video_id, const Db_History_Request& request,
                     Db_History_Row& out) {
    std::lock_guard<std::mutex> hold(db.lock);
    for (auto it = db.history.rbegin(); it != db.history.rend(); ++it) {
        // With a video id the address is not looked at, so another form of the same link still
        // matches. With both empty nothing matches.
        const bool match = !video_id.empty() ? it->video_id == video_id : (!url.empty() && it->url == url);
        // A newer entry whose file is gone is passed over, so an older one with its file present
        // can still be found. `out` is left alone when none fits.
        if (match && it->file_present && _same_request(*it, request)) {
            out = *it;
            return true;
        }
    }
    return false;
}

int64_t db_history_serial(Db& db) {
    std::lock_guard<std::mutex> hold(db.lock);
    return db.history_serial;
}

}  // namespace vantle
