// Shared pieces of the download-manager tests: the fake yt-dlp and its recordings, tool paths in
// an engine record, a thumbnail cache that records requests without fetching, bounded waits.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "config.h"
#include "engine.h"
#include "thumbnail.h"
#include "ytdlp.h"
#include "ytdlp_ops.h"

namespace vantle::test {

// The fake yt-dlp program built with the tests.
std::string fake_ytdlp_path();
// Absolute folder of a recording, e.g. "upstream/d01_a_mp4_direct".
std::string ytdlp_fixture_dir(const std::string& name);
// The address that makes the fake replay a recording; opts like "sleep_ms=2&split=1".
std::string fake_address(const std::string& name, const std::string& opts = "");

// Makes the engine report the tools as probed (found when the path is non-empty).
void engine_set_tools(Engine& engine, const std::string& ytdlp_path, const std::string& ffmpeg_path = "",
                      const std::string& ytdlp_version = "2026.08.19");

// No worker threads are started: requests only create entries and queue jobs, so nothing is
// fetched from any host.
void thumbs_record_only(Thumbnail_Cache& cache);
std::vector<Thumb_Job> thumbs_jobs(Thumbnail_Cache& cache);

// Polls pred every few milliseconds until it holds or timeout_ms passed; returns the last result.
bool wait_until(const std::function<bool()>& pred, int timeout_ms = 60000);
// The same, running the scheduler pump before every test of pred.
bool pump_until(Downloader& d, Engine& engine, Thumbnail_Cache* thumbs, int limit, const std::function<bool()>& pred,
                int timeout_ms = 60000);

// Settings for test items: no options, output into dir.
Config test_config(const std::string& output_dir);
// Appends a Queued item for url (title "item N") and returns its id.
int64_t add_item(Downloader& d, const Config& cfg, const std::string& url, Quality_Preset preset = Best_1080p_MP4);
// The fields tests look at, copied under the lock; id 0 when the item is gone.
struct Item_View {
    int64_t id = 0;
    Item_Status status = Item_Status::Queued;
    float progress = 0;
    std::string error;
    std::string output_path;
    bool file_exists = false;
    std::string title;
    std::string video_id;
    std::vector<std::string> log;
    std::string progress_record;
    int64_t downloaded_bytes = 0;
    int64_t total_bytes = 0;
    int64_t group = 0;  // process group of the running child, 0 when none
    bool process_running = false;
    bool has_thread = false;
    bool cancel_requested = false;
};
Item_View item_view(Downloader& d, int64_t id);
std::vector<std::string> console_copy(Downloader& d);
bool console_has(Downloader& d, const std::string& line);
Item_Status item_status(Downloader& d, int64_t id);
// True when no item is waiting, running or still has its worker thread.
bool queue_settled(Downloader& d);

// A whole file's bytes ("" when it cannot be read).
std::string file_text(const std::string& path);
// The lines of a text that are not empty, split at "\r" and "\n".
std::vector<std::string> nonempty_lines(const std::string& text);

}  // namespace vantle::test
