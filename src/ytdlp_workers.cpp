// The queue at work: the scheduler pump, one download worker per running item and its read step,
// and the item operations of the queue panel (cancel, retry, start now, remove, clear finished).
#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "engine.h"
#include "platform_win.h"
#include "thumbnail.h"
#include "ytdlp_log.h"
#include "ytdlp_ops.h"
#include "wake.h"

namespace vantle {

namespace {

int64_t _steady_now_ns() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

bool _is_active(Item_Status s) { return s == Item_Status::Downloading || s == Item_Status::Merging; }

bool _is_finished(Item_Status s) {
    return s == Item_Status::Completed || s == Item_Status::Failed || s == Item_Status::Cancelled;
}

Queue_Item* _find_item_locked(Downloader& d, int64_t id) {
    for (Queue_Item* item : d.queue)
        if (item->id == id) return item;
    return nullptr;
}

bool _run_stopped_locked(const Downloader& d, const Queue_Item& item) {
    return d.shutting_down || item.cancel_requested;
}

// Asks the item's worker to stop; a running child is killed at once, so a join after unlocking is short.
void _stop_run_locked(Queue_Item& item) {
    item.cancel_requested = true;
    if (item.process_running) win_process_kill(item.process);
}

// Takes a worker thread out of an item so it can be joined after unlocking.
std::thread _take_thread_locked(Queue_Item& item) {
    std::thread t = std::move(item.thread);
    item.thread_finished = false;
    return t;
}

void _join_all(std::vector<std::thread>& threads) {
    for (std::thread& t : threads)
        if (t.joinable()) t.join();
    threads.clear();
}

// The worker's last act: the pump may join a thread once this is set.
void _mark_finished(Downloader& d, Queue_Item& item) {
    {
        std::lock_guard<std::mutex> hold(d.lock);
        item.thread_finished = true;
    }
    wake_post();  // the outcome shows, and the pump may join this thread and start the next item
}

// A line of our own about the run, in the item's log and the console alike.
void _item_note_locked(Downloader& d, Queue_Item& item, int64_t id, std::string_view text) {
    _append_item_log_locked(item, text);
    _append_console_locked(d, _item_line(id, text));
}

// What was found on disk once yt-dlp had ended.
struct Run_End {
    bool cancelled = false;
    int exit_code = 0;
    bool exists = false;         // the final file is there
    bool ffmpeg_missing = false;  // no FFmpeg was handed to this run
};

// Why a run that exited 0 has no usable file; "" when it has one.
std::string _missing_file_reason_locked(const Queue_Item& item, const Run_End& end) {
    if (end.exists) return {};
    if (item.output_path.empty()) return "yt-dlp ended without naming a downloaded file";
    const std::vector<std::string> lines = item_log_lines(item.log);
    const bool merge_skipped = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("ffmpeg is not installed") != std::string::npos;
    });
    if (end.ffmpeg_missing || merge_skipped)
        return "FFmpeg is needed to merge video and audio, but it is not installed; the streams were left unmerged";
    return "yt-dlp reported " + item.output_path + ", but that file does not exist";
}

// "OSError: ...", "sqlite3.OperationalError: database is locked": the last line of a traceback.
bool _is_exception_line(std::string_view line) {
    const std::string_view head = line.substr(0, line.find(' '));
    return head.size() > 6 && (head.ends_with("Error:") || head.ends_with("Exception:"));
}

// A run that failed without an ERROR or usage line but with a Python traceback: its exception.
std::string _last_exception_line_locked(const Queue_Item& item) {
    const std::vector<std::string> lines = item_log_lines(item.log);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (_is_exception_line(*it)) return *it;
    return {};
}

void _publish_outcome_locked(Downloader& d, Queue_Item& item, int64_t id, const Run_End& end) {
    item.speed = 0;
    item.eta = 0;
    item.file_exists = false;
    const std::string missing = end.exit_code == 0 ? _missing_file_reason_locked(item, end) : std::string();
    if (end.cancelled) {
        item.status = Item_Status::Cancelled;
        _item_note_locked(d, item, id, "Cancelled");
    } else if (end.exit_code != 0 || !missing.empty()) {
        item.status = Item_Status::Failed;
        if (!missing.empty()) _replace_str_yt(item.error, missing);
        if (item.error.empty()) _replace_str_yt(item.error, _last_exception_line_locked(item));
        if (item.error.empty()) _replace_str_yt(item.error, "yt-dlp exited with code " + std::to_string(end.exit_code));
        item.hint = _failure_hint_locked(item);
        _item_note_locked(d, item, id, "Failed: " + item.error);
    } else {
        item.status = Item_Status::Completed;
        item.file_exists = true;
        item.progress = 1.0f;
        item.display_progress = 1.0f;
        if (item.total_bytes <= 0 && item.downloaded_bytes > 0) item.total_bytes = item.downloaded_bytes;
        if (item.already_downloaded) _item_note_locked(d, item, id, "Already downloaded: " + item.output_path);
        _item_note_locked(d, item, id, "Completed: " + item.output_path);
    }
    // Nothing appends to a finished run's log until a retry, which unpacks it.
    item_log_pack(item.log);
}

// Before an item's first run: which working files the folder already holds, so that a Remove
// never deletes them. Listed without the lock.
void _list_folder_before_first_run(Downloader& d, Queue_Item& item) {
    std::string folder;
    {
        std::lock_guard<std::mutex> hold(d.lock);
        if (item.folder_listed) return;
        folder = !item.output_dir.empty() ? item.output_dir : platform_default_downloads_dir();
    }
    const std::vector<std::string> names = platform_list_dir(folder);
    std::lock_guard<std::mutex> hold(d.lock);
    _note_files_before(item, folder, names);
}

// Whether the run may write the file yt-dlp has just named; otherwise its child is stopped before
// it writes anything, and `again` says whether a run under the item's new name follows.
bool _may_write_named_file(Downloader& d, Queue_Item& item, bool& again) {
    const Name_Claim claim = _claim_planned_name(d, item);
    if (claim == Name_Claim::Taken) return true;
    std::lock_guard<std::mutex> hold(d.lock);
    if (item.process_running) win_process_kill(item.process);
    again = claim == Name_Claim::Renamed;
    return false;
}

// One run of the item's child; returns when the outcome is published or there is nothing to
// publish; true when the item runs again at once under a name of its own.
bool _download_run(Download_Task& t) {
    Downloader& d = *t.downloader;
    Queue_Item& item = *t.item;
    _list_folder_before_first_run(d, item);
    Download_Run run;
    std::vector<std::string> args;
    {
        std::lock_guard<std::mutex> hold(d.lock);
        if (_run_stopped_locked(d, item)) {
            item.status = Item_Status::Cancelled;
            return false;
        }
        run.item_id = item.id;
        // A path from an earlier run must not pass this run's completion check.
        item.output_path.clear();
        item.planned_path.clear();
        run.thumb_key = item.thumb_key;
        run.item_url = item.url;
        args = _build_download_args(item, t.ytdlp_path, t.ffmpeg_dir, t.cookie_browser, t.language, t.ytdlp_version,
                                    t.js_runtimes);
    }
    const int64_t id = run.item_id;
    run.log = ytdlp_run_log_for(args, t.ytdlp_version);
    const std::string command_line = ytdlp_log_command_line(args);

    Tracked_Process proc;
    bool started = win_process_start(args, "", proc);
    {
        std::unique_lock<std::mutex> hold(d.lock);
        if (!started) {
            if (!_run_stopped_locked(d, item)) {
                _item_note_locked(d, item, id, command_line);
                item.status = Item_Status::Failed;
                _replace_str_yt(item.error, "Failed to start " + _engine_sources().ytdlp_file + " process");
                _append_console_locked(d, _item_line(id, "Failed to launch yt-dlp"));
            }
            return false;
        }
        if (_run_stopped_locked(d, item)) {
            hold.unlock();
            win_process_discard(proc);
            return false;
        }
        item.process = proc;
        item.process_running = true;
        _append_console_locked(d, _item_line(id, "Started download: " + item.title));
        // Each run's log starts with what ran, so a user can run it again in a terminal.
        _item_note_locked(d, item, id, command_line);
    }
    wake_post();

    char buf[ytdlp_download_read_size];
    run.line.reserve(512);
    bool may_write = true;
    bool again = false;
    for (;;) {
        Download_Read_Step step = _download_read_step(d, t.thumbnails, item, run, buf, sizeof buf);
        // yt-dlp cannot go on before this step's reader reads again.
        if (step.named && may_write) may_write = _may_write_named_file(d, item, again);
        if (step.finished) break;
        if (!step.data) win_process_wait_output(item.process, 10);
    }

    Run_End end;
    end.exit_code = win_process_wait(item.process);
    end.ffmpeg_missing = t.ffmpeg_dir.empty();
    std::string path;
    {
        std::lock_guard<std::mutex> hold(d.lock);
        end.cancelled = _run_stopped_locked(d, item);
        item.process_running = false;
        win_process_close(item.process);
        item.process = Tracked_Process{};
        if (!end.cancelled && end.exit_code == 0 && !item.output_path.empty()) path = item.output_path;
        if (again && !end.cancelled) return true;
    }
    end.exists = !path.empty() && platform_file_exists(path);
    std::lock_guard<std::mutex> hold(d.lock);
    _log_pending_progress_locked(d, item, id, run.log);
    if (!may_write && !end.cancelled) end.exit_code = end.exit_code != 0 ? end.exit_code : 1;
    _publish_outcome_locked(d, item, id, end);
    return false;
}

}  // namespace

// The nearest line before the error that the table knows: a cookie traceback above a short ERROR
// line, a merge warning above our missing-file text. Not the run's command line: its options
// ("--ffmpeg-location", "--js-runtimes") name what the table looks for in the tool's complaints.
Hint _failure_hint_locked(const Queue_Item& item) {
    Hint h = hint_for(item.error);
    size_t looked = 0;
    const std::vector<std::string> lines = item_log_lines(item.log, 60);
    for (auto it = lines.rbegin(); !h.found() && it != lines.rend() && looked < 60; ++it, ++looked)
        if (!it->starts_with("VNPROG|") && !ytdlp_log_is_command_line(*it)) h = hint_for(*it);
    return h;
}

void _split_output_lines(std::string& line, const char* data, size_t n, std::vector<std::string>& batch) {
    for (size_t i = 0; i < n; ++i) {
        char c = data[i];
        if (c == '\r' || c == '\n') {
            if (!line.empty()) batch.push_back(line);
            line.clear();
        } else if (line.size() < ytdlp_output_line_max) {
            line.push_back(c);
        }
    }
}

Download_Read_Step _download_read_step(Downloader& d, Thumbnail_Cache* thumbnails, Queue_Item& item, Download_Run& run,
                                       char* buf, size_t buf_len) {
    Download_Read_Step step;
    {
        std::lock_guard<std::mutex> hold(d.lock);
        if (_run_stopped_locked(d, item) && item.process_running) win_process_kill(item.process);
    }
    // Read and wait touch only the read-side fields; a kill from another thread reads only the
    // process id, so the owner reads without the lock (it alone reads, waits and closes).
    Process_Read_Result r = win_process_read(item.process, buf, buf_len);
    std::vector<std::string> batch;
    _split_output_lines(run.line, buf, r.bytes, batch);
    // The last line may end without its line break.
    if (r.done && !run.line.empty()) {
        batch.push_back(std::move(run.line));
        run.line.clear();
    }
    std::string new_id;
    if (!batch.empty()) {
        bool status_changed = false;
        {
            std::lock_guard<std::mutex> hold(d.lock);
            const Item_Status before = item.status;
            const bool had_name = !item.planned_path.empty();
            new_id = _log_output_lines_locked(d, item, run.item_id, batch, run.log, _steady_now_ns());
            status_changed = item.status != before;
            step.named = !had_name && !item.planned_path.empty();
        }
        // A new state (merging) shows at once; figures and output lines are paced by the loop.
        if (status_changed) wake_post();
        else wake_post_progress();
    }
    if (thumbnails && !new_id.empty() && !run.thumb_key.empty()) {
        std::string url = thumbnail_url_for_video(new_id, "", ytdlp_is_youtube_address(run.item_url));
        thumbnail_cache_request(*thumbnails, run.thumb_key, url);
    }
    step.finished = r.done;
    step.data = r.bytes > 0;
    return step;
}

void _download_worker_proc(Download_Task* task) {
    Downloader& d = *task->downloader;
    Queue_Item& item = *task->item;
    while (_download_run(*task)) {
    }
    delete task;
    _mark_finished(d, item);
}

void ytdlp_pump_scheduler(Downloader& d, Engine& engine, Thumbnail_Cache* thumbnails, int max_concurrent,
                          Cookie_Browser cookie_browser, App_Language language) {
    const int limit = std::clamp(max_concurrent, 1, 4);
    std::vector<std::thread> joins;
    bool wanted = false;
    {
        std::lock_guard<std::mutex> hold(d.lock);
        if (d.inspect_thread.joinable() && d.inspect_thread_finished) {
            joins.push_back(std::move(d.inspect_thread));
            d.inspect_thread_finished = false;
        }
        int running = 0;
        bool waiting = false;
        for (Queue_Item* item : d.queue) {
            if (item->thread.joinable() && item->thread_finished) joins.push_back(_take_thread_locked(*item));
            if (_is_active(item->status)) ++running;
            if (item->status == Item_Status::Queued && !item->thread.joinable()) waiting = true;
        }
        wanted = !d.shutting_down && waiting && running < limit && !d.paused;
    }
    _join_all(joins);
    if (!wanted) return;

    Engine_Snapshot snap = engine_get_snapshot(engine);
    if (!snap.ytdlp_found || snap.ytdlp_path.empty()) return;
    std::string ffmpeg_dir =
        snap.ffmpeg_found && !snap.ffmpeg_path.empty() ? platform_folder_part(snap.ffmpeg_path) : std::string();

    std::lock_guard<std::mutex> hold(d.lock);
    if (d.shutting_down || d.paused) return;
    int running = 0;
    for (Queue_Item* item : d.queue)
        if (_is_active(item->status)) ++running;
    for (Queue_Item* item : d.queue) {
        if (running >= limit) break;
        if (item->status != Item_Status::Queued || item->thread.joinable()) continue;
        item->status = Item_Status::Downloading;
        item->file_exists = false;
        item->progress = item->display_progress = 0.0f;
        _reset_item_progress_locked(*item);
        auto* task = new Download_Task{&d,         thumbnails,     item,     snap.ytdlp_path, snap.ytdlp_version,
                                       ffmpeg_dir, cookie_browser, language, engine_js_runtimes_arg(snap)};
        try {
            item->thread = std::thread(_download_worker_proc, task);
            item->thread_finished = false;
            ++running;
        } catch (const std::system_error&) {
            delete task;
            item->status = Item_Status::Failed;
            _replace_str_yt(item->error, "Failed to spawn download thread");
        }
    }
}

void ytdlp_cancel(Downloader& d, int64_t item_id) {
    std::lock_guard<std::mutex> hold(d.lock);
    Queue_Item* item = _find_item_locked(d, item_id);
    if (!item) return;
    if (_is_active(item->status)) {
        _stop_run_locked(*item);
        item->status = Item_Status::Cancelled;
        _append_console_locked(d, _item_line(item->id, "Cancelling..."));
    } else if (item->status == Item_Status::Queued) {
        item->cancel_requested = true;
        item->status = Item_Status::Cancelled;
        _append_console_locked(d, _item_line(item->id, "Cancelled (queued)"));
    }
}

void ytdlp_retry(Downloader& d, int64_t item_id) {
    std::thread worker;
    {
        std::lock_guard<std::mutex> hold(d.lock);
        Queue_Item* item = _find_item_locked(d, item_id);
        if (!item || (item->status != Item_Status::Failed && item->status != Item_Status::Cancelled)) return;
        _stop_run_locked(*item);
        worker = _take_thread_locked(*item);
    }
    // The child was just killed (or has ended), so the worker finishes promptly.
    if (worker.joinable()) worker.join();

    std::lock_guard<std::mutex> hold(d.lock);
    if (d.shutting_down) return;
    Queue_Item* item = _find_item_locked(d, item_id);
    if (!item || (item->status != Item_Status::Failed && item->status != Item_Status::Cancelled)) return;
    // Two runs of one request would write the same file.
    if (Queue_Item* same = _same_request_locked(d, *item)) {
        _append_console_locked(d, _item_line(item->id, "Not retried: the same download is queued as #" +
                                                           std::to_string(same->id)));
        return;
    }
    item->file_exists = false;
    item->status = Item_Status::Queued;
    item->progress = item->display_progress = 0.0f;
    _reset_item_progress_locked(*item);
    _append_console_locked(d, _item_line(item->id, "Re-queued for retry"));
    wake_post();  // the scheduler runs at the start of a frame: the next one starts the item
}

void ytdlp_start_now(Downloader& d, int64_t item_id) {
    std::lock_guard<std::mutex> hold(d.lock);
    auto it = std::find_if(d.queue.begin(), d.queue.end(), [&](Queue_Item* q) { return q->id == item_id; });
    if (it == d.queue.end() || (*it)->status != Item_Status::Queued) return;
    std::rotate(d.queue.begin(), it, it + 1);
    d.paused = false;
    _append_console_locked(d, _item_line(item_id, "Prioritized for immediate download"));
}

void ytdlp_remove(Downloader& d, int64_t item_id) {
    Queue_Item* removed = nullptr;
    std::thread worker;
    {
        std::lock_guard<std::mutex> hold(d.lock);
        auto it = std::find_if(d.queue.begin(), d.queue.end(), [&](Queue_Item* q) { return q->id == item_id; });
        if (it == d.queue.end()) return;
        removed = *it;
        _stop_run_locked(*removed);
        worker = _take_thread_locked(*removed);
        d.queue.erase(it);
    }
    // The worker may still be finishing against the detached record; free it only after the join.
    if (worker.joinable()) worker.join();
    ytdlp_sweep_partials(d, _partial_set_of(*removed));
    _free_queue_item(removed);
}

void ytdlp_clear_done(Downloader& d) {
    std::vector<std::thread> joins;
    std::vector<Queue_Item*> removed;
    {
        std::lock_guard<std::mutex> hold(d.lock);
        for (size_t i = 0; i < d.queue.size();) {
            Queue_Item* item = d.queue[i];
            if (!_is_finished(item->status)) {
                ++i;
                continue;
            }
            if (item->status == Item_Status::Cancelled && item->thread.joinable() && !item->thread_finished) {
                // A cancel whose worker is still winding down: leave it for a later clear.
                _stop_run_locked(*item);
                ++i;
                continue;
            }
            if (item->thread.joinable()) joins.push_back(_take_thread_locked(*item));
            removed.push_back(item);
            d.queue.erase(d.queue.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    _join_all(joins);
    for (Queue_Item* item : removed) {
        ytdlp_sweep_partials(d, _partial_set_of(*item));
        _free_queue_item(item);
    }
}

Quick_Add_Result ytdlp_quick_add_url(Downloader& d, const Config& cfg, Thumbnail_Cache* thumbnails,
                                     std::string_view text) {
    Quick_Add_Result result;
    std::string url = _sanitize_url(text);
    if (url.empty()) return result;
    std::string id = _youtube_video_id(url);
    std::string thumb = thumbnail_url_for_video(id, "", ytdlp_is_youtube_address(url));
    {
        std::lock_guard<std::mutex> hold(d.lock);
        Queue_Item* item = _make_queue_item_locked(d, cfg);
        if (!item) return result;
        _replace_str_yt(item->url, url);
        if (!id.empty()) {
            _replace_str_yt(item->video_id, id);
            _replace_str_yt(item->thumb_key, id);
            _replace_str_yt(item->title, "Video " + id);
        } else {
            _replace_str_yt(item->thumb_key, "item_" + std::to_string(item->id));
            _replace_str_yt(item->title, url);
        }
        if (Queue_Item* same = _same_request_locked(d, *item)) {
            _append_console_locked(d, "[queue] Already queued as #" + std::to_string(same->id) + ": " + url);
            _discard_new_item_locked(d, item);
            result.duplicate = true;
            result.item_id = same->id;
            return result;
        }
        d.queue.push_back(item);
        _append_console_locked(d, "[queue] Quick added #" + std::to_string(item->id) + ": " + url);
        result.added = true;
        result.item_id = item->id;
    }
    // This frame's scheduler step already ran; the next frame starts the item, whatever else is
    // happening (a link handed over from the command line comes with no input of its own).
    wake_post();
    if (thumbnails && !id.empty() && !thumb.empty()) thumbnail_cache_request(*thumbnails, id, thumb);
    return result;
}

}  // namespace vantle
