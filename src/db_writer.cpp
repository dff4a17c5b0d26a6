// The writer thread: it compares the queue with what it last committed and writes the difference in
// one transaction (a changed item, an added or removed one, the order, the pause, a finished
// download's history row). Only it touches the disk once the program runs; the UI only pokes it.
#include <sqlite3.h>

#include <chrono>
#include <unordered_set>

#include "db.h"
#include "platform_win.h"
#include "ytdlp_options.h"
#include "wake.h"

namespace vantle {

namespace {

// Used for intervals, since this clock does not jump when the system time is set. Finish times
// come from std::time instead.
int64_t _steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// While an item is in one of these states the writer wakes once a second without being poked.
bool _is_active(Item_Status s) { return s == Item_Status::Downloading || s == Item_Status::Merging; }

// The stored row has dropped its lines (see _remember), so the change counter is compared instead
// of the text.
bool _same_log(const _Db_Stored& s, const Queue_Item& q) {
    return s.log_serial == q.log.appended;
}

// Everything but the progress figures, which change many times a second while an item runs.
bool _same_meta(const _Db_Stored& s, const Queue_Item& q) {
    const Db_Item_Row& r = s.row;
    return r.status == q.status && r.url == q.url && r.video_id == q.video_id && r.thumb_key == q.thumb_key &&
           r.title == q.title && r.channel == q.channel && r.duration == q.duration && r.preset == q.preset &&
           r.match_source_format == q.match_source_format && r.format_id == q.format_id &&
           r.output_dir == q.output_dir && r.output_template == q.output_template && r.output_path == q.output_path &&
           r.file_exists == q.file_exists && r.embed_thumbnail == q.embed_thumbnail &&
           r.embed_subtitles == q.embed_subtitles && r.sponsorblock_skip == q.sponsorblock_skip &&
           r.trim_from == q.trim_from && r.trim_to == q.trim_to && r.playlist_index == q.playlist_index &&
           r.options_kept && r.options == q.options && r.error == q.error && _same_log(s, q);
}

// Exact float comparison works here because the stored value is an unmodified copy of the item's.
bool _same_progress(const Db_Item_Row& r, const Queue_Item& q) {
    return r.progress == q.progress && r.downloaded_bytes == q.downloaded_bytes && r.total_bytes == q.total_bytes;
}

struct _Upsert {
    Db_Item_Row row;
    size_t position = 0;
    uint64_t log_serial = 0;
    bool progress_due = false;  // the progress figures changed in this write
};

// Everything one round writes, held as copies, so the disk work can go on after the downloader's
// lock is released.
struct _Changes {
    std::vector<_Upsert> upserts;
    std::vector<std::pair<int64_t, size_t>> moves;  // id, new position
    std::vector<int64_t> removed;
    std::vector<Db_History_Row> finished;
    std::vector<int64_t> order;
    bool paused = false;
    int64_t next_id = 0;
    bool state_changed = false;
    bool any_active = false;
};

// Under the downloader's lock: what differs from the stored copy. Copies only what changed.
void _collect_locked(Db& db, Downloader& d, int64_t now_ns, int64_t now_s, History_Keep keep, _Changes& c) {
    c.order.reserve(d.queue.size());
    for (size_t i = 0; i < d.queue.size(); ++i) {
        const Queue_Item& q = *d.queue[i];
        c.order.push_back(q.id);
        if (_is_active(q.status)) c.any_active = true;
        auto it = db.stored.find(q.id);
        const bool known = it != db.stored.end();
        // For an unknown id both comparisons are false, so a new item is written in full at once.
        const bool meta = known && _same_meta(it->second, q);
        const bool progress = known && _same_progress(it->second.row, q);
        // Changed figures wait until a full interval has passed since they were last written:
        // written at 5.0 s, a change seen at 5.4 s is held back and one seen at 6.0 s is due.
        const bool progress_due = !progress && (!known || now_ns - it->second.progress_written_ns >= db_progress_interval_ns);
        // An item that merely moved costs a position update instead of a full row. Figures held
        // back here still differ from the stored copy, so a later round picks them up.
        if (known && meta && (progress || !progress_due)) {
            if (it->second.position != i) c.moves.emplace_back(q.id, i);
            continue;
        }
        // Any row that is written carries its current figures.
        _Upsert u;
        _db_row_from_item(q, u.row);
        u.position = i;
        u.log_serial = q.log.appended;
        // True whenever the figures differ, even if another field caused the write, so that write
        // restarts the interval. A write with unchanged figures leaves the interval running.
        u.progress_due = !progress;
        // The stored status makes this true once per completion: after the commit it reads
        // Completed, so later rounds add no second history row. After a failed commit it is
        // unchanged, and the row is collected again.
        const bool newly_completed =
            q.status == Item_Status::Completed && (!known || it->second.row.status != Item_Status::Completed);
        // Must come before u is moved into the list below.
        if (newly_completed && keep != History_Keep::Off) c.finished.push_back(_db_history_from_item(u.row, now_s));
        c.upserts.push_back(std::move(u));
    }
    c.paused = d.paused;
    c.next_id = d.next_id;
    c.state_changed = c.paused != db.stored_paused || c.next_id != db.stored_next_id;
    // If every queued id is known and unchanged in place and the counts agree, nothing can have
    // been removed, so the set is not built. Removing one item changes the count; removing one and
    // adding another produces an upsert.
    if (c.order.size() != db.stored.size() || !c.moves.empty() || !c.upserts.empty()) {
        std::unordered_set<int64_t> present(c.order.begin(), c.order.end());
        for (const auto& [id, s] : db.stored)
            if (!present.count(id)) c.removed.push_back(id);
    }
}

// Joins the lines oldest first for the single log column; an empty log gives an empty text.
std::string _join_log(const std::vector<std::string>& log) {
    std::string text;
    for (const std::string& line : log) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

// SQLITE_TRANSIENT makes SQLite take its own copy. That is needed because a caller passes the
// temporary from _join_log, which is gone before the statement is stepped.
void _bind_text(sqlite3_stmt* s, int i, const std::string& v) {
    sqlite3_bind_text(s, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
}

// The statement is reused for each row, and SQLite refuses new bindings on a stepped statement
// until it is reset. The binds run in the order of the 41 columns listed in _write_changes, so a
// new column has to be added at the same place in both.
bool _write_item(sqlite3_stmt* s, const Db_Item_Row& r, size_t position) {
    sqlite3_reset(s);
    int c = 1;
    sqlite3_bind_int64(s, c++, r.id);
    sqlite3_bind_int64(s, c++, int64_t(position));
    _bind_text(s, c++, r.url);
    _bind_text(s, c++, r.video_id);
    _bind_text(s, c++, r.thumb_key);
    _bind_text(s, c++, r.title);
    _bind_text(s, c++, r.channel);
    sqlite3_bind_int64(s, c++, r.duration);
    sqlite3_bind_int64(s, c++, int64_t(r.preset));
    sqlite3_bind_int(s, c++, r.match_source_format);
    _bind_text(s, c++, r.format_id);
    _bind_text(s, c++, r.output_dir);
    _bind_text(s, c++, r.output_template);
    _bind_text(s, c++, r.output_path);
    sqlite3_bind_int(s, c++, r.file_exists);
    sqlite3_bind_int(s, c++, r.embed_thumbnail);
    sqlite3_bind_int(s, c++, r.embed_subtitles);
    sqlite3_bind_int(s, c++, r.sponsorblock_skip);
    _bind_text(s, c++, r.trim_from);
    _bind_text(s, c++, r.trim_to);
    sqlite3_bind_int64(s, c++, int64_t(r.status));
    sqlite3_bind_double(s, c++, double(r.progress));
    sqlite3_bind_int64(s, c++, r.downloaded_bytes);
    sqlite3_bind_int64(s, c++, r.total_bytes);
    _bind_text(s, c++, r.error);
    _bind_text(s, c++, _join_log(r.log));
    sqlite3_bind_int64(s, c++, r.playlist_index);
    sqlite3_bind_int(s, c++, 1);  // options_kept
    // Secrets stay in the settings file, where they already are; the row names what it left out.
    const Download_Options& o = r.options;
    // Only the text bound for the disk is reduced. The row in memory keeps the full options, so
    // _same_meta still finds them equal to the item's and does not rewrite the row every round.
    bool proxy_secret = false, args_secret = false;
    const std::string proxy = ytdlp_proxy_without_credentials(o.proxy, &proxy_secret);
    const std::string extra = ytdlp_extra_args_without_secrets(o.extra_args, &args_secret);
    _bind_text(s, c++, o.rate_limit);
    _bind_text(s, c++, proxy);
    _bind_text(s, c++, o.sleep_requests);
    _bind_text(s, c++, o.sleep_interval);
    _bind_text(s, c++, o.retries);
    sqlite3_bind_int(s, c++, o.force_ipv4);
    _bind_text(s, c++, o.cookie_profile);
    _bind_text(s, c++, o.cookies_file);
    _bind_text(s, c++, o.sub_langs);
    sqlite3_bind_int(s, c++, o.auto_subs);
    sqlite3_bind_int(s, c++, o.most_compatible);
    _bind_text(s, c++, extra);
    // One bit for each part left out: both together store 1 | 2 = 3, none stores 0.
    int64_t left_out = 0;
    if (proxy_secret) left_out |= Db_Secret_Proxy_Credentials;
    if (args_secret) left_out |= Db_Secret_Extra_Args;
    sqlite3_bind_int64(s, c++, left_out);
    return sqlite3_step(s) == SQLITE_DONE;
}

// Writes everything or nothing. `finished` is passed apart from the const changes because each
// insert fills in its row's id.
bool _write_changes(Db& db, const _Changes& c, std::vector<Db_History_Row>& finished, const std::vector<Db_Op>& ops,
                    int64_t now_s, bool guard_done) {
    sqlite3* h = db.handle;
    // IMMEDIATE takes the write lock at the start, so a busy database shows up here, before any
    // work, and there is nothing to roll back.
    if (!_db_exec(h, "BEGIN IMMEDIATE")) return false;
    bool ok = true;
    sqlite3_stmt* up = nullptr;
    sqlite3_stmt* mv = nullptr;
    sqlite3_stmt* rm = nullptr;
    // One statement serves new and changed items alike. The && chain stops at the first failed
    // prepare and leaves the later pointers null, which the finalize calls below accept.
    ok = sqlite3_prepare_v2(h,
                            "INSERT OR REPLACE INTO items(id, position, url, video_id, thumb_key, title, channel,"
                            " duration, preset, match_source_format, format_id, output_dir, output_template,"
                            " output_path, file_exists, embed_thumbnail, embed_subtitles, sponsorblock_skip,"
                            " trim_from, trim_to, status, progress, downloaded_bytes, total_bytes, error, log,"
                            " playlist_index, options_kept, rate_limit, proxy, sleep_requests, sleep_interval,"
                            " retries, force_ipv4, cookie_profile, cookies_file, sub_langs, auto_subs,"
                            " most_compatible, extra_args, secrets_left_out)"
                            " VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18,?19,?20,?21,"
                            "?22,?23,?24,?25,?26,?27,?28,?29,?30,?31,?32,?33,?34,?35,?36,?37,?38,?39,?40,?41)",
                            -1, &up, nullptr) == SQLITE_OK &&
         sqlite3_prepare_v2(h, "UPDATE items SET position = ?2 WHERE id = ?1", -1, &mv, nullptr) == SQLITE_OK &&
         sqlite3_prepare_v2(h, "DELETE FROM items WHERE id = ?1", -1, &rm, nullptr) == SQLITE_OK;
    // From here on each step runs only while ok holds, so the first failure skips the rest and
    // ends in the rollback.
    for (size_t i = 0; ok && i < c.upserts.size(); ++i) ok = _write_item(up, c.upserts[i].row, c.upserts[i].position);
    for (size_t i = 0; ok && i < c.moves.size(); ++i) {
        sqlite3_reset(mv);
        sqlite3_bind_int64(mv, 1, c.moves[i].first);
        sqlite3_bind_int64(mv, 2, int64_t(c.moves[i].second));
        ok = sqlite3_step(mv) == SQLITE_DONE;
    }
    for (size_t i = 0; ok && i < c.removed.size(); ++i) {
        sqlite3_reset(rm);
        sqlite3_bind_int64(rm, 1, c.removed[i]);
        ok = sqlite3_step(rm) == SQLITE_DONE;
    }
    sqlite3_finalize(up);
    sqlite3_finalize(mv);
    sqlite3_finalize(rm);
    for (size_t i = 0; ok && i < finished.size(); ++i) ok = _db_insert_history(h, finished[i]);
    if (ok && c.state_changed) ok = _db_set_state(h, "paused", c.paused) && _db_set_state(h, "next_id", c.next_id);
    // The guard's count is cleared in the same transaction, so it cannot be lost while the round
    // counts as written.
    if (ok && guard_done) ok = _db_set_state(h, "unclean_restores", 0);
    // Operations run in the order they were asked for.
    for (const Db_Op& op : ops) {
        if (!ok) break;
        _db_apply_op(db, op, now_s);
    }
    // A COMMIT that fails also falls through to the rollback, so the connection is not left inside
    // a transaction.
    if (ok && _db_exec(h, "COMMIT")) return true;
    _db_exec(h, "ROLLBACK");
    return false;
}

// After a successful commit the stored copy follows what was written.
void _remember(Db& db, _Changes& c, int64_t now_ns) {
    for (_Upsert& u : c.upserts) {
        // Creates the entry when the item is new.
        _Db_Stored& s = db.stored[u.row.id];
        s.position = u.position;
        s.log_serial = u.log_serial;
        // Without a change in the figures the old time stays, so a new title, say, does not delay
        // the next progress write.
        if (u.progress_due) s.progress_written_ns = now_ns;
        s.row = std::move(u.row);
        // Swapping with an empty vector gives the memory back, where clear() would keep the
        // capacity.
        std::vector<std::string>().swap(s.row.log);  // the queue holds the lines
    }
    for (const auto& [id, position] : c.moves) db.stored[id].position = position;
    for (int64_t id : c.removed) db.stored.erase(id);
    // Empties c.order; after this call the round uses just c.finished and c.any_active.
    db.stored_order = std::move(c.order);
    db.stored_paused = c.paused;
    db.stored_next_id = c.next_id;
}

}  // namespace

// _collect_locked calls this under the downloader's lock, so the copy is consistent. options_kept
// and secrets_left_out are not touched and keep their defaults in a fresh row. A new persistent
// field belongs here, in _write_item with its column, and in _same_meta, or a change to it alone
// would not be noticed.
void _db_row_from_item(const Queue_Item& q, Db_Item_Row& r) {
    r.id = q.id;
    r.url = q.url;
    r.video_id = q.video_id;
    r.thumb_key = q.thumb_key;
    r.title = q.title;
    r.channel = q.channel;
    r.duration = q.duration;
    r.preset = q.preset;
    r.match_source_format = q.match_source_format;
    r.format_id = q.format_id;
    r.output_dir = q.output_dir;
    r.output_template = q.output_template;
    r.output_path = q.output_path;
    r.file_exists = q.file_exists;
    r.embed_thumbnail = q.embed_thumbnail;
    r.embed_subtitles = q.embed_subtitles;
    r.sponsorblock_skip = q.sponsorblock_skip;
    r.trim_from = q.trim_from;
    r.trim_to = q.trim_to;
    r.playlist_index = q.playlist_index;
    r.options = q.options;
    r.status = q.status;
    r.progress = q.progress;
    r.downloaded_bytes = q.downloaded_bytes;
    r.total_bytes = q.total_bytes;
    r.error = q.error;
    r.log = item_log_lines(q.log, db_log_lines_kept);
}

bool _db_commit_changes(Db& db, int64_t now_ns) {
    Downloader* d = db.downloader;
    // With no queue or no file there is nothing to write, which counts as success.
    if (!d || !db.handle) return true;
    const int64_t now_s = int64_t(std::time(nullptr));
    std::vector<Db_Op> ops;
    History_Keep keep;
    {
        // Taking the whole list keeps the lock short; operations queued from now on wait for the
        // next round.
        std::lock_guard<std::mutex> hold(db.lock);
        ops.swap(db.ops);
        keep = db.history_keep;
    }
    _Changes c;
    {
        // Taken after db.lock has been released, so the two locks are not nested here and no order
        // between them is needed.
        std::lock_guard<std::mutex> hold(d->lock);
        _collect_locked(db, *d, now_ns, now_s, keep, c);
    }
    // 0 means no window is open. A window opened at 3 s is over from 13 s on, and this round then
    // clears the count.
    const bool guard_done = db.restore_started_ns != 0 && now_ns - db.restore_started_ns >= db_restore_window_ns;
    std::vector<Db_Op> file_checks;
    std::vector<Db_Op> writes;
    // File checks write nothing to the database and can be slow, so they are kept out of the
    // transaction.
    for (const Db_Op& op : ops) (op.kind == Db_Op::Check_Files ? file_checks : writes).push_back(op);
    // c.finished is not tested because each finished row comes with an upsert.
    const bool anything = !c.upserts.empty() || !c.moves.empty() || !c.removed.empty() || c.state_changed ||
                          guard_done || !writes.empty();
    if (anything) {
        if (!_write_changes(db, c, c.finished, writes, now_s, guard_done)) {
            // Nothing is remembered, so the next round tries the same changes again.
            std::lock_guard<std::mutex> hold(db.lock);
            // Put back in front of whatever arrived meanwhile, so the order holds: A and B failed,
            // C came in, and the next round sees A, B, C. File checks go back too, since none has
            // run yet.
            db.ops.insert(db.ops.begin(), ops.begin(), ops.end());
            return false;
        }
        // Cleared only after the commit; otherwise a failed round would leave the old count on
        // disk with no further attempt.
        if (guard_done) {
            db.restore_started_ns = 0;
            db.unclean_restores = 0;
        }
        _remember(db, c, now_ns);
        // By now the inserts have given these rows their ids.
        if (!c.finished.empty()) {
            std::lock_guard<std::mutex> hold(db.lock);
            for (Db_History_Row& row : c.finished) db.history.push_back(std::move(row));
            db.history_serial += 1;
        }
        // An open History view shows the new rows.
        if (!c.finished.empty()) wake_post();
    } else {
        db.stored_order = std::move(c.order);
    }
    // Runs after the commit, so rows just added to the history are checked as well.
    for (const Db_Op& op : file_checks) _db_apply_op(db, op, now_s);
    // Tells the writer loop whether its next wait needs the one-second limit.
    db.stored_any_active = c.any_active;
    return true;
}

// The lock is held throughout except during a commit and while waiting, so the flags tested here
// cannot change between a test and its use.
void _db_writer_proc(Db* dbp) {
    Db& db = *dbp;
    std::unique_lock<std::mutex> lk(db.lock);
    for (;;) {
        // A flush or a stop cuts the gathering wait short, so nobody waits for the delay to pass.
        auto flush_or_stop = [&] { return db.stopping || db.flush_requested > db.flush_done; };
        auto anything = [&] { return db.poked || !db.ops.empty() || flush_or_stop(); };
        // While items run (or the restore window is open) the writer looks once a second on its
        // own, so progress is kept even when nothing pokes it.
        if (db.stored_any_active || db.restore_started_ns != 0) db.wake.wait_for(lk, std::chrono::seconds(1), anything);
        else db.wake.wait(lk, anything);
        // Further pokes do not end this wait: with the default 250 ms, changes at 0, 100 and 200
        // ms go into one transaction.
        if (!flush_or_stop()) db.wake.wait_for(lk, std::chrono::nanoseconds(db.gather_ns), flush_or_stop);
        // Cleared before the queue is read, so a change poked in during the commit causes another
        // round.
        db.poked = false;
        // Read before the commit, because a flush asked for during it may concern changes this
        // round did not see. If the count goes from 3 to 4 meanwhile, the round reports 3 and the
        // loop runs again at once.
        const int64_t target = db.flush_requested;
        const bool stop = db.stopping;
        // With writing turned off the round still reports its flush as done, so a waiting caller
        // is released.
        if (db.writing_enabled) {
            db.committing = true;
            lk.unlock();
            _db_commit_changes(db, _steady_ns());
            lk.lock();
            db.committing = false;
        }
        db.flush_done = target;
        db.flushed.notify_all();
        // `stop` was read before the commit, so one last round has run by the time the thread
        // ends.
        if (stop) return;
    }
}

// Does nothing without an open file or when a writer already exists. The downloader is set before
// the thread starts and is used through a pointer, so it must outlive the writer's last round.
void db_start_writer(Db& db, Downloader& d) {
    if (!db.handle || db.writer.joinable()) return;
    db.downloader = &d;
    db.writer = std::thread(_db_writer_proc, &db);
}

void db_poke(Db& db) {
    {
        std::lock_guard<std::mutex> hold(db.lock);
        // A poke already pending covers this change too, so repeated calls cost one short lock and
        // no wake-up.
        if (db.poked) return;
        db.poked = true;
    }
    db.wake.notify_one();
}

void db_flush(Db& db) {
    std::unique_lock<std::mutex> lk(db.lock);
    // With no writer, or one about to end, nobody might answer the request, and the wait below
    // could last forever.
    if (!db.writer.joinable() || db.stopping) return;
    // Each caller gets its own number. One round can answer several: with 4 and 5 waiting, a round
    // that reports 5 releases both.
    const int64_t want = ++db.flush_requested;
    db.wake.notify_all();
    db.flushed.wait(lk, [&] { return db.flush_done >= want; });
}

void db_stop_writing(Db& db) {
    // Must come before the flag is cleared, or the pending changes would be skipped. The writer
    // thread itself keeps running afterwards; its rounds just commit nothing.
    db_flush(db);
    std::unique_lock<std::mutex> lk(db.lock);
    db.writing_enabled = false;
    // A round that started before the flag was cleared finishes before the caller goes on.
    db.flushed.wait(lk, [&] { return !db.committing; });
}

}  // namespace vantle
