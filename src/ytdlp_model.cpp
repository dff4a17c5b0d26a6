// The download model: item creation and release, the preview reset, the per-run reset, the
// console and item-log buffers with their limits, and the shutdown of the whole module.
#include <new>
#include <utility>

#include "platform_win.h"
#include "ytdlp.h"

namespace vantle {

namespace {

// Appends a copy, dropping the oldest line once the limit is reached. A full buffer reuses the
// oldest line's storage, which keeps a long download's log from allocating per line. Running
// out of memory drops the new line; the buffer stays within its limit.
void _append_capped(std::deque<std::string>& lines, std::string_view line, size_t limit) {
    if (limit == 0) return;
    try {
        if (lines.size() < limit) {
            lines.emplace_back(line);
            return;
        }
        std::string reused = std::move(lines.front());
        lines.pop_front();
        while (lines.size() >= limit) lines.pop_front();
        reused.assign(line);
        lines.push_back(std::move(reused));
    } catch (const std::bad_alloc&) {
    }
}

}  // namespace

Queue_Item* _make_queue_item_locked(Downloader& d, const Config& cfg) {
    auto* item = new (std::nothrow) Queue_Item();
    if (!item) return nullptr;
    item->id = d.next_id != 0 ? d.next_id : 1;
    d.next_id = item->id + 1;
    item->output_dir = !cfg.output_dir.empty() ? cfg.output_dir : platform_default_downloads_dir();
    item->output_template = !cfg.output_template.empty() ? cfg.output_template : ytdlp_default_output_template;
    item->preset = cfg.default_preset;
    item->match_source_format = cfg.match_source_format;
    item->embed_thumbnail = cfg.embed_thumbnail;
    item->embed_subtitles = cfg.embed_subtitles;
    item->sponsorblock_skip = cfg.sponsorblock_skip;
    item->options = cfg.options;
    item->status = Item_Status::Queued;
    return item;
}

namespace {

// The same media: the same address, or the same id once both are known (a link quick-added
// without an id and one inspected with it); an entry of a list page also by its position.
bool _same_media(const Queue_Item& a, const Queue_Item& b) {
    if (a.playlist_index != b.playlist_index) return false;
    if (!a.video_id.empty() && a.video_id == b.video_id) return true;
    return _sanitize_url(a.url) == _sanitize_url(b.url);
}

}  // namespace

bool _same_request(const Queue_Item& a, const Queue_Item& b) {
    return a.output_dir == b.output_dir && _same_media(a, b) && _request_output_template(a) == _request_output_template(b);
}

Queue_Item* _same_request_locked(const Downloader& d, const Queue_Item& item) {
    for (Queue_Item* other : d.queue) {
        if (other == &item) continue;
        const Item_Status s = other->status;
        if (s != Item_Status::Queued && s != Item_Status::Downloading && s != Item_Status::Merging) continue;
        if (_same_request(*other, item)) return other;
    }
    return nullptr;
}

void _discard_new_item_locked(Downloader& d, Queue_Item* item) {
    if (!item) return;
    if (d.next_id == item->id + 1) d.next_id = item->id;
    delete item;
}

void _free_queue_item(Queue_Item* item) {
    if (!item) return;
    // A worker that was joined has closed its child; this only releases leftover handles (an
    // empty record closes nothing).
    win_process_close(item->process);
    // Callers join first; should one not, waiting here is the only safe end for a worker that
    // still uses the record.
    if (item->thread.joinable()) item->thread.join();
    delete item;
}

void _free_staging_locked(Staging& staging) { staging = Staging{}; }

void _reset_item_progress_locked(Queue_Item& item) {
    item.progress = 0.0f;
    item.display_progress = 0.0f;
    item.file_exists = false;
    item.already_downloaded = false;
    item.cancel_requested = false;
    item.current_file.clear();
    item.progress_record.clear();
    item.done_bytes = 0;
    item.stream_bytes = 0;
    item.stream_total = 0;
    item.video_only_first = false;
    item.stream_index = 0;
    item.downloaded_bytes = 0;
    item.total_bytes = 0;
    item.speed = 0.0;
    item.eta = 0;
    item.speed_history_count = 0;
    item.speed_history_head = 0;
    item.last_sample_time = 0;
    item.error.clear();
    item.hint = Hint{};
}

void _append_console_locked(Downloader& d, std::string_view text) {
    // Every console line has the same height, so the list can skip what is out of view.
    while (!text.empty()) {
        const size_t end = text.find_first_of("\r\n");
        const std::string_view line = text.substr(0, end);
        if (!line.empty()) {
            _append_capped(d.console, line, ytdlp_console_max_lines);
            d.console_appended += 1;
        }
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

void _append_item_log_locked(Queue_Item& item, std::string_view line) {
    line = _ytdlp_trim(line);
    if (line.empty()) return;
    item_log_append(item.log, line, ytdlp_item_log_max_lines);
}

void _replace_str_yt(std::string& field, std::string_view text) {
    try {
        field.assign(text);
    } catch (const std::bad_alloc&) {
        field.clear();
    }
}

void ytdlp_shutdown(Downloader& d) {
    std::vector<std::thread> joins;
    {
        std::lock_guard<std::mutex> hold(d.lock);
        d.shutting_down = true;
        d.inspect_generation += 1;
        d.inspect_cancel = true;
        if (d.inspect_running) win_process_kill(d.inspect_process);
        if (d.inspect_thread.joinable()) joins.push_back(std::move(d.inspect_thread));
        d.inspect_thread_finished = false;
        for (Queue_Item* item : d.queue) {
            item->cancel_requested = true;
            if (item->process_running) win_process_kill(item->process);
            if (item->thread.joinable()) joins.push_back(std::move(item->thread));
            item->thread_finished = false;
        }
    }
    // Never join under the lock: each worker takes it once more to see the flags and leave.
    for (std::thread& t : joins) t.join();
    _join_sweeper(d);

    std::lock_guard<std::mutex> hold(d.lock);
    _free_staging_locked(d.staging);
    for (Queue_Item* item : d.queue) _free_queue_item(item);
    d.queue.clear();
    d.queue.shrink_to_fit();
    d.console.clear();
    d.console.shrink_to_fit();
}

const char* ytdlp_status_name(Item_Status status) {
    switch (status) {
        case Item_Status::Queued: return "Queued";
        case Item_Status::Downloading: return "Downloading";
        case Item_Status::Merging: return "Merging";
        case Item_Status::Completed: return "Completed";
        case Item_Status::Failed: return "Failed";
        case Item_Status::Cancelled: return "Cancelled";
    }
    return "Unknown";
}

}  // namespace vantle
