// The download manager's shared state (queue, preview, console, one lock) and the procedures over
// it: the model (ytdlp_model.cpp), link helpers (ytdlp_links.cpp), yt-dlp arguments
// (ytdlp_args.cpp) and output parsing (ytdlp_progress.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "config.h"
#include "hint.h"
#include "item_log.h"
#include "process_win.h"
#include "ytdlp_status.h"

namespace vantle {

inline constexpr size_t ytdlp_console_max_lines = 1000;
inline constexpr size_t ytdlp_item_log_max_lines = 500;
inline constexpr int ytdlp_speed_history_slots = 60;
inline constexpr int64_t ytdlp_speed_sample_interval_ns = 250'000'000;
inline constexpr size_t ytdlp_trim_text_size = 32;

// Used when neither the item nor the settings name an output template.
inline constexpr const char* ytdlp_default_output_template = config_default_output_template;

// ---------------------------------------------------------------------------------------------
// Records. Every field of every record reachable from a Downloader is guarded by Downloader.lock.
// ---------------------------------------------------------------------------------------------

// What a flat list says about an entry before anything of it is fetched. Restricted entries may
// work with a signed-in browser's cookies and stay selectable; the others cannot be downloaded.
enum class Entry_Availability : uint8_t { Available, Restricted, Upcoming, Deleted, Private, Unavailable };

struct Playlist_Entry {
    std::string id;
    std::string title;
    std::string url;
    std::string channel;
    int64_t duration = 0;
    bool selected = false;
    // 1-based position in the list when the entry's address is the list page itself (several
    // media on one page): only "--playlist-items" then picks this entry. 0 otherwise.
    int64_t page_index = 0;
    Entry_Availability availability = Entry_Availability::Available;
    std::string reason{};  // yt-dlp's own words for an entry it could not read; often empty
};

// Entries that can be chosen for download (everything but the unavailable kinds).
inline bool ytdlp_entry_selectable(const Playlist_Entry& e) {
    return e.availability == Entry_Availability::Available || e.availability == Entry_Availability::Restricted;
}

struct Format_Row {
    std::string format_id;
    std::string ext;
    std::string resolution;
    float fps = 0.0f;
    std::string vcodec;
    std::string acodec;
    int64_t filesize = 0;  // exact or approximate; 0 when yt-dlp gives neither
    std::string note;
    bool audio_only = false;
};

// The preview of one inspected link. A default-constructed record is the empty, Idle preview.
struct Staging {
    Staging_State state = Staging_State::Idle;
    std::string url;
    std::string video_id;
    std::string title;
    std::string channel;
    int64_t duration = 0;
    int64_t view_count = 0;
    std::string upload_date;  // eight digits: year, month, day
    std::string thumb_key;
    std::string thumb_url;
    bool is_playlist = false;
    bool playlist_hint = false;
    std::string playlist_title;
    std::vector<Playlist_Entry> entries;
    std::vector<Format_Row> formats;
    int64_t selected_format = 0;
    Quality_Preset preset = Best_1080p_MP4;
    bool match_source_format = false;
    bool embed_thumbnail = false;
    bool embed_subtitles = false;
    bool sponsorblock_skip = false;
    char trim_from[ytdlp_trim_text_size] = {};  // NUL-terminated, typed in the staging card
    char trim_to[ytdlp_trim_text_size] = {};
    std::string error;
    Hint hint;  // what the failure means and what to do; empty when the table does not know it
    std::string warning;  // yt-dlp's first warning of the inspection, without its "WARNING: "
};

// One download job. Allocated by _make_queue_item_locked, owned by Downloader.queue until removed.
struct Queue_Item {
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
    // The file this run will write as yt-dlp named it before writing anything ("VNNAME|"); it
    // stays after the run, so a later item of another request does not take that name.
    std::string planned_path;
    // " (2)": put before the extension when another item had the name (kept for retries, so a
    // retry resumes its own part).
    std::string name_suffix;
    bool file_exists = false;
    bool already_downloaded = false;  // this run found its file there and fetched nothing
    bool embed_thumbnail = false;
    bool embed_subtitles = false;
    bool sponsorblock_skip = false;
    std::string trim_from;
    std::string trim_to;
    int64_t playlist_index = 0;  // see Playlist_Entry.page_index; 0 downloads the address alone
    Download_Options options;  // the settings' download options when the item was queued
    Item_Status status = Item_Status::Queued;
    float progress = 0.0f;          // never decreases within one run
    float display_progress = 0.0f;  // eased copy the UI draws
    std::string current_file;
    int64_t done_bytes = 0;
    int64_t stream_bytes = 0;
    int64_t stream_total = 0;
    bool video_only_first = false;
    int64_t stream_index = 0;
    int64_t downloaded_bytes = 0;
    int64_t total_bytes = 0;
    double speed = 0.0;  // smoothed, bytes per second
    int64_t eta = 0;
    float speed_history[ytdlp_speed_history_slots] = {};  // MiB per second, a ring
    int64_t speed_history_count = 0;
    int64_t speed_history_head = 0;
    int64_t last_sample_time = 0;  // wall clock, ns since 1970
    std::string error;
    Hint hint;  // set with a failure
    Item_Log log;  // oldest first, at most ytdlp_item_log_max_lines; no progress records
    std::string progress_record;  // the latest "VNPROG|" record, trimmed
    // Every stream file yt-dlp wrote for this item over all its runs (full paths, as it named
    // them), and the working files that were in the folder before its first run: Remove deletes
    // the one's leftovers and never the other.
    std::vector<std::string> stream_files;
    std::vector<std::string> files_before;
    bool folder_listed = false;
    Tracked_Process process;
    bool process_running = false;  // `process` holds a live child another thread may kill
    bool cancel_requested = false;
    // The item's download worker until it is joined; not joinable means none. The worker sets
    // thread_finished under the lock as its very last act, so whoever sees it set may join at
    // once; whoever stores a new thread clears it.
    std::thread thread;
    bool thread_finished = false;
};

// What Remove may delete of one item: the working files of its streams, never final_path, never
// one of `before`.
struct Partial_Set {
    std::vector<std::string> streams;
    std::vector<std::string> before;
    std::string final_path;  // the file yt-dlp named as the item's output
    std::string merge_temp;  // "X.temp.mp4" of a merge that did not finish
};

struct Downloader {
    std::mutex lock;
    Staging staging;
    std::vector<Queue_Item*> queue;  // owned; index 0 is started first
    int64_t next_id = 1;             // 0 is treated as 1
    bool paused = false;
    std::deque<std::string> console;  // oldest first, at most ytdlp_console_max_lines
    int64_t console_appended = 0;     // lines ever appended: grows at the cap too, where the size stops
    Tracked_Process inspect_process;
    bool inspect_running = false;
    bool inspect_cancel = false;
    // Same rule as Queue_Item.thread / thread_finished.
    std::thread inspect_thread;
    bool inspect_thread_finished = false;
    int64_t inspect_generation = 0;
    // Removed items' working files, deleted by a thread of their own (a slow disk must not stall
    // the frame). Same rule as Queue_Item.thread / thread_finished.
    std::vector<Partial_Set> sweeps;
    std::thread sweep_thread;
    bool sweep_thread_finished = false;
    bool shutting_down = false;
};

// ---------------------------------------------------------------------------------------------
// Model (ytdlp_model.cpp). `_locked` procedures expect Downloader.lock to be held.
// ---------------------------------------------------------------------------------------------

// New Queued item with the next id and the settings' folder, template, preset and options.
// Not added to the queue: the caller fills the media fields and appends it.
Queue_Item* _make_queue_item_locked(Downloader& d, const Config& cfg);
// Another item, queued or running, that would write the same file as `item` (the same media, folder
// and file-name template with the request's tag); null when there is none.
Queue_Item* _same_request_locked(const Downloader& d, const Queue_Item& item);
// The two would write the same file for the same request: same media, folder and request template.
bool _same_request(const Queue_Item& a, const Queue_Item& b);
// Frees an item just made by _make_queue_item_locked that is not added after all; its id is
// handed out again.
void _discard_new_item_locked(Downloader& d, Queue_Item* item);
// Releases an item that is no longer in the queue and whose worker has been joined (null is ignored).
void _free_queue_item(Queue_Item* item);
// Frees the preview's texts and rows; it becomes the empty Idle preview.
void _free_staging_locked(Staging& staging);
// Clears the per-run statistics before a run starts or is retried (log, output path and media
// fields stay).
void _reset_item_progress_locked(Queue_Item& item);
// A multi-line entry (a tool's whole output) goes in as one console line per line of it.
void _append_console_locked(Downloader& d, std::string_view line);
// Stores the line trimmed; empty lines are not stored.
void _append_item_log_locked(Queue_Item& item, std::string_view line);
void _replace_str_yt(std::string& field, std::string_view text);
// Kills the inspection and download children, joins their threads and frees everything.
void ytdlp_shutdown(Downloader& d);

// Enumerator name of a status ("Queued" ... "Cancelled"), for tools and logs; "Unknown" otherwise.
const char* ytdlp_status_name(Item_Status status);

// ---------------------------------------------------------------------------------------------
// Link helpers (ytdlp_links.cpp)
// ---------------------------------------------------------------------------------------------

// The known media hosts, lower case, each followed by "/", in the order the media-link test
// tries them. Entry 0 is YouTube's main domain, entry 4 its short-link domain.
inline constexpr size_t ytdlp_media_host_count = 13;
extern const std::string_view ytdlp_media_hosts[ytdlp_media_host_count];
inline constexpr size_t ytdlp_host_youtube = 0;
inline constexpr size_t ytdlp_host_youtube_short = 4;

// Trims Unicode white space (UTF-8) at both ends.
std::string_view _ytdlp_trim(std::string_view text);
std::string _sanitize_url(std::string_view text);
std::string _youtube_video_id(std::string_view address);
bool ytdlp_is_media_url(std::string_view text);
// The YouTube web host of the watch-page addresses built for playlist entries (and the demo data).
extern const char* const ytdlp_youtube_web_host;
// "https://" + web host + "/watch?v=" + id.
std::string ytdlp_youtube_watch_url(std::string_view video_id);
// The address is on one of the YouTube hosts of the media-link table (case-insensitive).
bool ytdlp_is_youtube_address(std::string_view address);

// ---------------------------------------------------------------------------------------------
// Clip ranges (ytdlp_clip.cpp)
// ---------------------------------------------------------------------------------------------

struct Clip_Time {
    bool ok = false;     // empty text, or "[[H:]M:]S[.f]" with minutes and seconds below 60 after a larger unit
    bool empty = false;  // no time given: the start or the end of the media
    double seconds = 0;
};
Clip_Time ytdlp_parse_clip_time(std::string_view text);

enum class Clip_Check { None, Ok, Bad_From, Bad_To, Not_Ordered, Past_End };
// A range as typed on the staging card; duration 0 means unknown (no end check).
Clip_Check ytdlp_check_clip(std::string_view from, std::string_view to, int64_t duration);
// The preview's typed range checked against its duration (a list's entries differ in length, so
// a list gets no end check).
Clip_Check ytdlp_check_staging_clip(const Staging& staging);
// A range that must not be queued: unreadable, not ordered, or past the known end.
bool ytdlp_clip_refused(Clip_Check check);
// "2m15s", "1h02m03s", "0m30.5s".
std::string ytdlp_clip_name_time(double seconds);
// The range in a file name ("0m30s-2m15s", "0m30s-end"); "" without a readable range.
std::string _clip_name_tag(std::string_view from, std::string_view to);
// yt-dlp's --download-sections value ("*30-135", "*30-inf"); "" without a range.
std::string _clip_section_arg(std::string_view from, std::string_view to);

// ---------------------------------------------------------------------------------------------
// Working files of removed items (ytdlp_partials.cpp)
// ---------------------------------------------------------------------------------------------

// A name yt-dlp gives its working files: ".part", ".ytdl", ".part-FragN", "X.temp.mp4", "X.f137.mp4".
bool _is_working_file_name(std::string_view name);
// A stream file named by a progress record or a Destination line; lock held.
void _note_stream_file_locked(Queue_Item& item, std::string_view path);
// The working files among the folder's names before the item's first run (the caller lists the
// folder without the lock and stores the result with it).
void _note_files_before(Queue_Item& item, const std::string& folder, const std::vector<std::string>& names);
// What may be deleted of an item that is leaving the queue (its worker joined).
Partial_Set _partial_set_of(const Queue_Item& item);
// The files of the set that exist now: each stream's ".part", ".ytdl" and ".part-Frag*" files,
// an unmerged stream ("X.f137.mp4") and the merge's temporary file.
std::vector<std::string> ytdlp_partial_files(const Partial_Set& set);
// Deletes the set's files on the sweeper thread; returns at once.
void ytdlp_sweep_partials(Downloader& d, Partial_Set set);
// Waits for the sweeper to finish what it was given (shutdown, tests).
void _join_sweeper(Downloader& d);

// ---------------------------------------------------------------------------------------------
// Download arguments (ytdlp_args.cpp)
// ---------------------------------------------------------------------------------------------

extern const char* const ytdlp_progress_template;

// True unless the version text is a yt-dlp date version (YYYY.MM.DD, optional suffixes) older
// than 2023.06.21, the first release that knows --no-quiet. Empty or unparsable text: true.
bool _ytdlp_version_has_no_quiet(std::string_view version);

// yt-dlp's name for a browser in --cookies-from-browser; null for None.
const char* _cookie_browser_arg(Cookie_Browser browser);

// What sets this request apart from other requests for the same media, as the file name shows it:
// " (720p)", " (mp3)", " (0m30s-2m15s)" ... ; "" for the default 1080p MP4 of the whole media.
std::string _request_name_tag(const Queue_Item& item);
// The item's output template with that tag before its final ".%(ext)s".
std::string _request_output_template(const Queue_Item& item);
// The template one run passes: the request's, with the item's name suffix after the tag.
std::string _run_output_template(const Queue_Item& item);

// The run prints the file it will write, then a line this long that yt-dlp cannot finish writing
// into the pipe (64 KiB on Linux and as made on Windows) before the worker reads it: yt-dlp waits
// there until the worker has checked the name, and a run killed at that point has written nothing.
inline constexpr size_t ytdlp_name_hold_bytes = 256 << 10;
extern const char* const ytdlp_name_print;
extern const char* const ytdlp_name_hold_print;

// The argument list of one download run (the yt-dlp path first). Called with the lock held.
// ytdlp_version is the probed version text of the engine snapshot; older builds that reject
// --no-quiet get the list without it. Creates a missing output folder before returning.
// js_runtimes is the value of --js-runtimes ("deno:/abs/deno") or empty for none.
std::vector<std::string> _build_download_args(const Queue_Item& item, std::string_view ytdlp_path,
                                              std::string_view ffmpeg_dir, Cookie_Browser cookie_browser,
                                              App_Language language, std::string_view ytdlp_version,
                                              std::string_view js_runtimes = {});

// What every yt-dlp run gets whatever it does: --ignore-config (a user's own yt-dlp settings must
// not change what was asked for) and the JavaScript runtime when one is given.
void _append_engine_args(std::vector<std::string>& args, std::string_view js_runtimes);

// ---------------------------------------------------------------------------------------------
// Output parsing (ytdlp_progress.cpp)
// ---------------------------------------------------------------------------------------------

// yt-dlp's own reason in a line: the text after "ERROR:", or a whole usage line ("yt-dlp: error:
// no such option: ..."); "" for any other line.
std::string_view ytdlp_error_of_line(std::string_view line);

struct Int_Field {
    int64_t value = 0;
    bool ok = false;
};
struct Float_Field {
    double value = 0.0;
    bool ok = false;
};

// The number fields (ytdlp_progress_fields.cpp): trimmed; NA, None and N/A are missing; an
// integer field may be written as a decimal (truncated).
Int_Field _parse_int_field(std::string_view text);
Float_Field _parse_float_field(std::string_view text);

// A progress record's twelve fields after "VNPROG|", read in one pass; the fields a short record
// does not reach are empty, which reads as missing. The texts point into the record.
struct Progress_Fields {
    std::string_view percent_text;  // "  45.8%", read by _percent_field when needed
    Int_Field downloaded;
    std::string_view downloaded_text;
    Int_Field total, estimate;
    Float_Field speed;
    Int_Field eta;
    std::string_view status;
    Int_Field frag_index, frag_count;
    std::string_view vcodec, acodec;
    std::string_view name;  // the rest of the record, '|' and all
};
Progress_Fields _read_progress_record(std::string_view rest);
Float_Field _percent_field(std::string_view text);
// The text is NA, None or N/A once trimmed.
bool _is_missing_value(std::string_view text);

bool _is_side_file(std::string_view path);
void _push_speed_sample(Queue_Item& item, float mib_per_second);

// Wall clock in nanoseconds since 1970.
int64_t ytdlp_now_ns();

// One output line of the item's yt-dlp child, without its line break; lock held.
void ytdlp_parse_progress_line(Queue_Item& item, std::string_view raw);
// The same with the time used for speed sampling given (replays and tests).
void ytdlp_parse_progress_line_at(Queue_Item& item, std::string_view raw, int64_t now_ns);

// Eases every item's display_progress toward progress; once per frame, takes the lock.
void ytdlp_smooth_progress(Downloader& d, double dt_seconds);

}  // namespace vantle
