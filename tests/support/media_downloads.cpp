// Shared pieces of the download-manager tests (see media_downloads.h).
#include "media_downloads.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "platform_win.h"

namespace vantle::test {

std::string fake_ytdlp_path() { return std::string(VANTLE_HELPERS_DIR) + "/fake_ytdlp"; }

std::string ytdlp_fixture_dir(const std::string& name) {
    return std::string(VANTLE_SHARED_DIR) + "/fixtures/ytdlp/" + name;
}

// Options follow the folder after a question mark, and without options no question mark is
// written: "sleep_ms=2" ends the address in "?sleep_ms=2". Nothing is escaped.
std::string fake_address(const std::string& name, const std::string& opts) {
    std::string url = "fake://" + ytdlp_fixture_dir(name);
    if (!opts.empty()) url += "?" + opts;
    return url;
}

void thumbs_record_only(Thumbnail_Cache& cache) {
    std::lock_guard<std::mutex> hold(cache.lock);
    // Only the flag is set, so this has to run before the first request; it would not stop workers
    // that already exist.
    cache.pool_started = true;
}

std::vector<Thumb_Job> thumbs_jobs(Thumbnail_Cache& cache) {
    std::lock_guard<std::mutex> hold(cache.lock);
    return {cache.jobs.begin(), cache.jobs.end()};
}

bool wait_until(const std::function<bool()>& pred, int timeout_ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (pred()) return true;
        // One more test after the deadline, so a condition that came true during the last sleep
        // still counts. A timeout of 0 therefore runs pred twice before giving up.
        if (std::chrono::steady_clock::now() >= end) return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
}

bool pump_until(Downloader& d, Engine& engine, Thumbnail_Cache* thumbs, int limit, const std::function<bool()>& pred,
                int timeout_ms) {
    // The pump runs on the calling thread and no lock is held here around pred, so pred may call
    // item_view or queue_settled, which lock d themselves.
    return wait_until(
        [&] {
            ytdlp_pump_scheduler(d, engine, thumbs, limit, Cookie_Browser::None, English);
            return pred();
        },
        timeout_ms);
}

Config test_config(const std::string& output_dir) {
    Config cfg;
    cfg.output_dir = output_dir;
    cfg.embed_thumbnail = false;
    cfg.embed_subtitles = false;
    cfg.sponsorblock_skip = false;
    cfg.match_source_format = false;
    return cfg;
}

int64_t add_item(Downloader& d, const Config& cfg, const std::string& url, Quality_Preset preset) {
    std::lock_guard<std::mutex> hold(d.lock);
    // The lock is held from creation to the push, so no other holder of it sees an item without
    // its url or preset. The id also makes the names: id 7 gives "item 7" and "item_7".
    Queue_Item* item = _make_queue_item_locked(d, cfg);
    item->url = url;
    item->title = "item " + std::to_string(item->id);
    item->thumb_key = "item_" + std::to_string(item->id);
    item->preset = preset;
    d.queue.push_back(item);
    return item->id;
}

Item_View item_view(Downloader& d, int64_t id) {
    // An id that is not in the queue leaves the defaults, which include the status Queued; only id
    // 0 tells a missing item from a waiting one.
    Item_View v;
    std::lock_guard<std::mutex> hold(d.lock);
    for (Queue_Item* item : d.queue) {
        if (item->id != id) continue;
        v.id = item->id;
        v.status = item->status;
        v.progress = item->progress;
        v.error = item->error;
        v.output_path = item->output_path;
        v.file_exists = item->file_exists;
        v.title = item->title;
        v.video_id = item->video_id;
        v.log = item_log_lines(item->log);
        v.progress_record = item->progress_record;
        v.downloaded_bytes = item->downloaded_bytes;
        v.total_bytes = item->total_bytes;
        // On POSIX the child runs in the group its guard leads (without a guard, its own).
        const Tracked_Process& p = item->process;
        // The ids count only while a child is running. The job is preferred: job 0 with process
        // 4321 gives 4321.
        v.group = !item->process_running ? 0 : static_cast<int64_t>(p.job != 0 ? p.job : p.process);
        v.process_running = item->process_running;
        v.has_thread = item->thread.joinable();
        v.cancel_requested = item->cancel_requested;
        break;
    }
    return v;
}

std::vector<std::string> console_copy(Downloader& d) {
    std::lock_guard<std::mutex> hold(d.lock);
    return {d.console.begin(), d.console.end()};
}

bool console_has(Downloader& d, const std::string& line) {
    for (const std::string& l : console_copy(d))
        if (l == line) return true;
    return false;
}

Item_Status item_status(Downloader& d, int64_t id) { return item_view(d, id).status; }

// The one place that knows how the engine record keeps its probe results.
void engine_set_tools(Engine& engine, const std::string& ytdlp_path, const std::string& ffmpeg_path,
                      const std::string& ytdlp_version) {
    std::lock_guard<std::mutex> hold(engine.lock);
    engine.ytdlp_path = ytdlp_path;
    // Found follows from the path text alone, so a path to a file that does not exist still counts
    // as found.
    engine.ytdlp_found = !ytdlp_path.empty();
    engine.ffmpeg_path = ffmpeg_path;
    engine.ffmpeg_found = !ffmpeg_path.empty();
    engine.ytdlp_version = ytdlp_version;
}

bool queue_settled(Downloader& d) {
    std::lock_guard<std::mutex> hold(d.lock);
    // A joinable thread keeps the queue unsettled even when the item's status is final. An empty
    // queue is settled.
    for (Queue_Item* item : d.queue)
        if (item->thread.joinable() || item->status == Item_Status::Queued ||
            item->status == Item_Status::Downloading || item->status == Item_Status::Merging)
            return false;
    return true;
}

std::string file_text(const std::string& path) {
    std::string text;
    platform_read_file(path, text);  // leaves text empty when the file cannot be read
    return text;
}

std::vector<std::string> nonempty_lines(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        // Either character ends a line, and the empty piece between them is dropped: "a\r\nb"
        // gives "a" and "b".
        if (c == '\r' || c == '\n') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

}  // namespace vantle::test
