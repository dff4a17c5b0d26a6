// The engine manager: finds yt-dlp, FFmpeg and Deno (the JavaScript runtime current yt-dlp needs),
// reads their versions, installs what is missing and updates what is old, as jobs on one
// background worker; the UI reads it through snapshots.
#pragma once
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "process_win.h"

namespace vantle {

enum class Engine_Job_Kind : int { Probe = 0, Install = 1, Update = 2 };

// Outdated: yt-dlp older than the latest release (it still runs), or Deno before 2.3.0 (yt-dlp
// will not use it).
enum class Tool_Status : int { Probing = 0, Ready = 1, Missing = 2, Outdated = 3 };

enum class Ytdlp_Channel : int { Stable = 0, Nightly = 1 };

// The oldest Deno yt-dlp accepts as its JavaScript runtime.
inline constexpr int engine_deno_min_version = 20300;  // 2.3.0 as major*10000 + minor*100 + patch
// yt-dlp passes challenges through an external runtime from this release on.
inline constexpr int engine_ytdlp_js_runtimes_since = 20251112;
// A yt-dlp is taken as outdated after this many days when the latest release is unknown.
inline constexpr int engine_ytdlp_max_age_days = 90;

struct Engine {
    std::mutex lock;  // guards every other field
    std::string ytdlp_path;
    std::string ffmpeg_path;
    std::string ytdlp_version;
    std::string ffmpeg_version;
    bool ytdlp_found = false;
    bool ffmpeg_found = false;
    std::string deno_path;
    std::string deno_version;  // "2.9.6"
    bool deno_found = false;   // answered its version query (it may still be too old)
    std::string ytdlp_latest;       // the latest release's tag when known ("2026.08.19")
    std::string ytdlp_installed_on; // the day Vantle installed the tool folder's copy (YYYY-MM-DD)
    std::string ytdlp_update_note;  // yt-dlp's own words when its -U failed
    std::string probe_note;         // tools that did not answer their version query
    Ytdlp_Channel channel = Ytdlp_Channel::Stable;
    int probe_timeout_ms = 10000;  // a version query taking longer is killed
    int stall_seconds = 30;        // a download without progress for this long is stopped
    bool busy = false;     // an install or update job is running
    bool probing = false;  // a probe job is running
    float progress = 0.0f;
    std::string status;
    std::string last_error;
    std::string bin_dir;
    Tracked_Process process;  // the child run by _run_tracked_process
    bool process_active = false;
    bool cancel_requested = false;
    bool reprobe_requested = false;  // a Re-probe pressed during a probe: that probe starts over
    std::thread worker;  // the last started job; joined before the next one and at shutdown
    std::thread latest_worker;  // the latest-release check; joined at shutdown
    Tracked_Process latest_process;  // its curl, killed at shutdown
    bool latest_process_active = false;
    bool shutting_down = false;
    bool latest_checking = false;
    bool latest_checked = false;  // the check ended (its answer, or latest_error)
    std::string latest_error;

    // Watches every status/progress change (tests record the sequence). Set it before the
    // first job; it is called on the changing thread, outside the lock.
    std::function<void(const std::string& status, float progress)> status_observer;
};

struct Engine_Snapshot {
    std::string ytdlp_path;
    std::string ffmpeg_path;
    std::string ytdlp_version;
    std::string ffmpeg_version;
    bool ytdlp_found = false;
    bool ffmpeg_found = false;
    std::string deno_path;
    std::string deno_version;
    bool deno_found = false;
    std::string ytdlp_latest;
    std::string ytdlp_installed_on;
    std::string ytdlp_update_note;
    std::string probe_note;
    bool ytdlp_own = false;  // the copy in use is the tool folder's
    bool deno_own = false;
    bool latest_checking = false;
    bool latest_checked = false;
    std::string latest_error;
    bool busy = false;
    bool probing = false;
    float progress = 0.0f;
    std::string status;
    std::string last_error;
    std::string bin_dir;
};

void engine_init(Engine& engine);
// Sets the folder and channel without starting the first probe (the command line's way in).
void engine_prepare(Engine& engine, Ytdlp_Channel channel);
void _start_engine_job(Engine& engine, Engine_Job_Kind kind, bool install_ytdlp, bool install_ffmpeg,
                       bool install_deno = false);
void engine_cancel(Engine& engine);
// Re-probe: starts a probe, or restarts the one running (a tool that hangs need not be waited for).
void engine_reprobe(Engine& engine);
Engine_Snapshot engine_get_snapshot(Engine& engine);
void engine_shutdown(Engine& engine);

// Probing while a probe runs, otherwise Ready or Missing by the tool's found flag.
Tool_Status engine_tool_status(const Engine_Snapshot& snapshot, bool tool_found);
Tool_Status engine_ytdlp_status(const Engine_Snapshot& snapshot, int today_stamp);
Tool_Status engine_deno_status(const Engine_Snapshot& snapshot);
// Deno is found and new enough for yt-dlp.
bool engine_deno_ready(const Engine_Snapshot& snapshot);

// yt-dlp's date version ("2026.08.19", "2026.08.19.233102") as YYYYMMDD; 0 when it is not a date.
int engine_version_stamp(std::string_view version);
// Deno's "2.9.6" as major*10000 + minor*100 + patch; -1 when unreadable.
int engine_deno_version_number(std::string_view version);
// "deno 2.9.6 (stable, release, x86_64-unknown-linux-gnu)" -> "2.9.6"; "" for anything else.
std::string engine_deno_version_token(std::string_view first_line);
// Days between two YYYYMMDD stamps (b - a).
int engine_days_between(int a_stamp, int b_stamp);
// Today (UTC) as YYYYMMDD.
int engine_today_stamp();
// A yt-dlp is outdated when the latest known release is newer; without one, when it is older
// than the age limit, unless Vantle installed it within the limit.
bool engine_ytdlp_outdated(std::string_view version, std::string_view latest, std::string_view installed_on,
                           int today_stamp);
// The --js-runtimes value for the snapshot's yt-dlp: "deno:ABSOLUTE_PATH" when that yt-dlp knows
// the option and Deno is ready, "" otherwise (an older yt-dlp rejects the whole command line).
std::string engine_js_runtimes_arg(const Engine_Snapshot& snapshot);
// The release tag at the end of the redirect target of ".../releases/latest" ("" when none).
// Deno's tags are "v2.9.6": engine_deno_tag_from_redirect gives "2.9.6".
std::string engine_deno_tag_from_redirect(std::string_view location);
std::string engine_tag_from_redirect(std::string_view location);

// ---- Shared by the engine's own files (and its tests) ----

using Engine_Line_Fn = void (*)(Engine& engine, const std::string& line, void* user_data);

struct Tracked_Run {
    bool started = false;
    std::string output;
    int exit_code = -1;
    bool cancelled = false;
    bool timed_out = false;  // killed after timeout_ms without ending
};

struct Curl_Progress {
    float base = 0.0f;
    float span = 0.0f;
    std::string label;
};

enum class Checksum_Kind : int { Sha256 = 0, Md5 = 1 };

// One downloadable file and the checksum list its publisher puts beside it.
struct Engine_Download {
    std::string url;
    std::string sums_url;
    std::string asset_name;  // the name the checksum list uses for this file
    Checksum_Kind kind = Checksum_Kind::Sha256;
    bool single_sum = false;  // the list holds one digest for this file (name optional)
};

// Tool names, helper programs and download addresses of this platform (engine_sources_*.cpp).
struct Engine_Sources {
    std::string ytdlp_file;    // "yt-dlp.exe" on Windows
    std::string ffmpeg_file;   // "ffmpeg.exe"
    std::string ffprobe_file;  // "ffprobe.exe"
    std::string archive_file;  // "ffmpeg_pkg.zip"
    std::string deno_file;     // "deno.exe" on Windows
    std::string curl_program;
    std::string tar_program;
    Engine_Download ytdlp;
    Engine_Download ffmpeg;
    Engine_Download ffmpeg_mirror;
    Engine_Download deno;      // a zip archive with the program at its top
    std::string latest_url;    // yt-dlp's ".../releases/latest", whose redirect names the tag
    std::string deno_latest_url;  // Deno's, asked only by --update-engines
};

// channel picks yt-dlp's stable or nightly release addresses.
Engine_Sources _engine_sources(Ytdlp_Channel channel = Ytdlp_Channel::Stable);

// Copies the member of a zip archive called member_name (at any depth) to dest; false with a
// reason when the archive is unreadable or has no such member (engine_unzip_*.cpp).
bool _engine_unzip_member(Engine& engine, const std::string& archive, const std::string& member_name,
                          const std::string& dest, std::string& error);

void _replace_str(std::string& field, const std::string& text);
void _set_status(Engine& engine, const std::string& text, float progress);
void _set_error(Engine& engine, const std::string& text);
void _set_progress(Engine& engine, float progress);
Tracked_Run _run_tracked_process(Engine& engine, const std::vector<std::string>& args,
                                 const std::string& working_dir, Engine_Line_Fn on_line, void* user_data,
                                 bool capture, int timeout_ms = 0);
std::string _find_tool(const std::string& bin_dir, const std::string& exe_bin_dir,
                       const std::string& file_name, const std::string& bare_name);
std::string _first_output_line(const std::string& output);
std::string _ffmpeg_version_token(const std::string& first_line);
void _probe_tools_sync(Engine& engine, bool set_status);
void _curl_progress_line(Engine& engine, const std::string& line, void* user_data);
bool _download_with_curl(Engine& engine, const Engine_Download& source, const std::string& dest,
                         const std::string& label, float base, float span, std::string& error);
std::string _checksum_from_list(const std::string& list, const Engine_Download& source);
void _install_tools_sync(Engine& engine, bool install_ytdlp, bool install_ffmpeg, bool install_deno = false);
// Asks for the latest yt-dlp release tag; "" with a reason when the server cannot be reached.
// It runs its curl apart from the job's child, so it may overlap any job.
std::string _fetch_latest_ytdlp_tag(Engine& engine, std::string& error);
// The same for Deno: its version ("2.9.6", the tag without its "v"), or "" with a reason.
std::string _fetch_latest_deno_version(Engine& engine, std::string& error);
// The latest-release check on a thread of its own; its answer lands in ytdlp_latest (or
// latest_error), and on_done, when set, is called on that thread afterwards.
void engine_check_latest_async(Engine& engine, void (*on_done)() = nullptr);
// The Location header of a HEAD response ("" when there is none).
std::string engine_location_header(std::string_view response);
bool _ytdlp_in_tool_folder(const std::string& path, const std::string& bin_dir);
// Where the day of Vantle's own yt-dlp install is kept: beside the tool folder, so the folder
// holds nothing but tools.
std::string _installed_stamp_path(const std::string& bin_dir);
bool _install_ffmpeg_binaries(const std::string& source_dir, const std::string& bin_dir);
void _update_ytdlp_sync(Engine& engine);

}  // namespace vantle
