// The download manager at work: the scheduler pump and download workers with the item operations
// (ytdlp_workers.cpp), metadata inspection (ytdlp_inspect.cpp) and enqueueing from the preview
// (ytdlp_enqueue.cpp). The records they work on are in ytdlp.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config.h"
#include "ytdlp.h"
#include "ytdlp_log.h"

namespace vantle {

struct Engine;
struct Thumbnail_Cache;

// ---------------------------------------------------------------------------------------------
// Scheduler, download workers and item operations (ytdlp_workers.cpp)
// ---------------------------------------------------------------------------------------------

// UI thread, once per frame (not in demonstration mode): joins finished workers and starts queued
// items while fewer than max_concurrent (clamped to 1..4) run. thumbnails may be null.
void ytdlp_pump_scheduler(Downloader& d, Engine& engine, Thumbnail_Cache* thumbnails, int max_concurrent,
                          Cookie_Browser cookie_browser, App_Language language);
// The queue panel's row actions; an id that matches no item does nothing.
void ytdlp_cancel(Downloader& d, int64_t item_id);
void ytdlp_retry(Downloader& d, int64_t item_id);
void ytdlp_start_now(Downloader& d, int64_t item_id);
// Remove and Clear finished delete the working files the leaving items wrote (on the sweeper
// thread); Cancel keeps them, so that Retry resumes.
void ytdlp_remove(Downloader& d, int64_t item_id);
void ytdlp_clear_done(Downloader& d);

// The download-manager half of quick add (the URL bar's text handling, focus and notice stay with
// the application): sanitizes text, queues one item keyed by its YouTube id when the address has
// one, writes "[queue] Quick added #%d: %s" and requests the thumbnail after unlocking.
struct Quick_Add_Result {
    bool added = false;      // false: the address was empty after sanitizing, or a duplicate
    bool duplicate = false;  // the same request is already queued or running: nothing was added
    int64_t item_id = 0;
};
Quick_Add_Result ytdlp_quick_add_url(Downloader& d, const Config& cfg, Thumbnail_Cache* thumbnails,
                                     std::string_view text);

// Handed to one download worker; the worker owns and frees it.
struct Download_Task {
    Downloader* downloader = nullptr;
    Thumbnail_Cache* thumbnails = nullptr;  // may be null
    Queue_Item* item = nullptr;
    std::string ytdlp_path;
    std::string ytdlp_version;  // the probed version: builds before --no-quiet get the list without it
    std::string ffmpeg_dir;
    Cookie_Browser cookie_browser = Cookie_Browser::None;
    App_Language language = English;
    std::string js_runtimes;  // --js-runtimes value, empty for none (engine_js_runtimes_arg)
};

void _download_worker_proc(Download_Task* task);
// The hint of a failed item: of its error, else of the nearest log line before it the table knows.
Hint _failure_hint_locked(const Queue_Item& item);

inline constexpr size_t ytdlp_download_read_size = 4096;
// A longer output line keeps its start only (the line that holds yt-dlp at its file name is longer).
inline constexpr size_t ytdlp_output_line_max = 64 << 10;

struct Download_Read_Step {
    bool finished = false;  // the pipe has ended; every line has been handled
    bool data = false;      // bytes were read in this step
    bool named = false;     // yt-dlp named the file of this run (Queue_Item.planned_path)
};
// How the worker cuts its child's output into lines: CR and LF both end a line, empty lines give
// nothing, and a line may span reads (`line` holds its start between calls, at most
// ytdlp_output_line_max bytes of it). Complete lines are appended to `batch`.
void _split_output_lines(std::string& line, const char* data, size_t n, std::vector<std::string>& batch);

// What one run's reads carry from one step to the next.
struct Download_Run {
    int64_t item_id = 0;
    std::string thumb_key;
    std::string item_url;  // the item's address at the start of the run (it decides which thumbnail host to ask)
    std::string line;      // the start of a line that spans reads
    Run_Log log;
};

// One non-blocking read of the item's child and the handling of the complete lines it yields.
Download_Read_Step _download_read_step(Downloader& d, Thumbnail_Cache* thumbnails, Queue_Item& item, Download_Run& run,
                                       char* buf, size_t buf_len);

// ---------------------------------------------------------------------------------------------
// File names between items (ytdlp_names.cpp)
// ---------------------------------------------------------------------------------------------

enum class Name_Claim { Taken, Renamed, No_Name };
// Called once yt-dlp has named the run's file, while it waits before writing anything: Taken when
// the name is the item's to use; Renamed when another item has it, and the item then has a name
// suffix of its own for its next run (its log says so); No_Name, with the item's error, when no
// free name is left. planned_path is cleared unless Taken.
Name_Claim _claim_planned_name(Downloader& d, Queue_Item& item);
// The path without its extension ("/d/v [v].mp4" -> "/d/v [v]").
std::string_view _name_stem(std::string_view path);
// Another item with the name of item.planned_path (letter case aside, any extension): one that is
// running, or one of another request that has or had its file there. Null when there is none.
Queue_Item* _name_holder_locked(const Downloader& d, const Queue_Item& item);
// The suffix of a finished item of the same request, so that it finds that file; else the first
// " (N)", N from 2, that no other item has and that names no file of the folder (its part,
// streams and side files included); "" when there is none up to 999.
std::string _free_name_suffix_locked(const Downloader& d, const Queue_Item& item,
                                     const std::vector<std::string>& names_in_folder);

// ---------------------------------------------------------------------------------------------
// Metadata inspection (ytdlp_inspect.cpp)
// ---------------------------------------------------------------------------------------------

// UI thread. Supersedes any running inspection, resets the preview and starts a worker; the
// outcome is published in d.staging. thumbnails may be null.
void ytdlp_start_inspect(Downloader& d, Engine& engine, const Config& cfg, Thumbnail_Cache* thumbnails,
                         std::string_view address, bool full_playlist);
// Dismisses the preview (it becomes Idle); a running inspection is killed and stays silent. The
// worker is joined later by the pump or the next start.
void ytdlp_clear_staging(Downloader& d);

struct Inspect_Task {
    Downloader* downloader = nullptr;
    Thumbnail_Cache* thumbnails = nullptr;  // may be null
    int64_t generation = 0;
    std::string url;  // sanitized
    std::string ytdlp_path;
    Cookie_Browser cookie_browser = Cookie_Browser::None;
    bool full_playlist = false;
    std::string js_runtimes;  // --js-runtimes value, empty for none
    Download_Options options;  // network and cookie options of the settings
};

void _inspect_worker_proc(Inspect_Task* task);
// The preview's playlist hint: the address names a list ("list=" or "/playlist", any letter case).
bool _inspect_playlist_hint(std::string_view url);
// Warnings are kept (no --no-warnings): they are what the preview's hint line and the error
// hints read.
std::vector<std::string> _build_inspect_args(std::string_view ytdlp_path, std::string_view url, bool full_playlist,
                                             Cookie_Browser cookie_browser, std::string_view js_runtimes = {},
                                             const Download_Options& options = Download_Options());

inline constexpr size_t ytdlp_inspect_read_size = 8192;
inline constexpr size_t ytdlp_inspect_buffer_initial = 16384;
inline constexpr size_t ytdlp_inspect_error_max = 320;

// What one finished metadata run means for the preview, worked out without the lock.
struct Inspect_Outcome {
    bool failed = false;
    std::string error;
    Hint hint;
    bool console_error = false;  // write "[inspect] ERROR: %s"
    bool is_playlist = false;
    std::string video_id;
    std::string title;
    std::string channel;
    int64_t duration = 0;
    int64_t view_count = 0;
    std::string upload_date;
    std::string thumb_key;
    std::string thumb_url;
    std::string playlist_title;
    std::vector<Playlist_Entry> entries;
    std::vector<Format_Row> formats;
    std::string warning;  // the first "WARNING:" line's text
};

// The text of the first "WARNING: " line of yt-dlp's output ("" when there is none).
std::string _inspect_first_warning(std::string_view output);

// Decides failure, playlist or single video from the exit code and the whole output, and builds
// the rows. url is the task's sanitized address; generation names the fallback thumbnail keys.
Inspect_Outcome _inspect_evaluate(int exit_code, std::string_view output, std::string_view url, bool full_playlist,
                                  int64_t generation);
// Writes the outcome into the preview with its console line. The caller has checked that the
// inspection is still current.
void _inspect_publish_locked(Downloader& d, const Inspect_Outcome& outcome);
// yt-dlp's own reason as the failure message (its last ERROR or usage line, else a traceback's
// exception, else the exit code): at most 320 bytes, cut between characters.
std::string _inspect_error_message(std::string_view output, int exit_code);

// ---------------------------------------------------------------------------------------------
// Enqueue from the preview (ytdlp_enqueue.cpp)
// ---------------------------------------------------------------------------------------------

// Turns a Ready preview into queue items (one, or one per selected playlist entry); returns how
// many were added. Nothing is added while the clip range is refused (ytdlp_clip_refused). A
// request already queued or running is not added again; `duplicates` (when
// given) receives how many were left out so. The preview itself is left as it is.
int64_t ytdlp_enqueue_from_staging(Downloader& d, const Config& cfg, Thumbnail_Cache* thumbnails,
                                   int64_t* duplicates = nullptr);

// The Custom_Format selector of the preview's chosen row ("" unless Custom_Format with a valid row).
std::string _staging_format_selector_locked(const Staging& staging);

}  // namespace vantle
