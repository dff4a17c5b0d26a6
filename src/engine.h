// The engine manager: finds yt-dlp and FFmpeg, reads their versions, installs what is missing
// and updates yt-dlp, as jobs on one background worker; the UI reads it through snapshots.
#pragma once
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "process_win.h"

namespace vantle {

enum class Engine_Job_Kind : int { Probe = 0, Install = 1, Update = 2 };

enum class Tool_Status : int { Probing = 0, Ready = 1, Missing = 2 };

struct Engine {
    std::mutex lock;  // guards every other field
    std::string ytdlp_path;
    std::string ffmpeg_path;
    std::string ytdlp_version;
    std::string ffmpeg_version;
    bool ytdlp_found = false;
    bool ffmpeg_found = false;
    bool busy = false;     // an install or update job is running
    bool probing = false;  // a probe job is running
    float progress = 0.0f;
    std::string status;
    std::string last_error;
    std::string bin_dir;
    Tracked_Process process;  // the child run by _run_tracked_process
    bool process_active = false;
    bool cancel_requested = false;
    std::thread worker;  // the last started job; joined before the next one and at shutdown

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
    bool busy = false;
    bool probing = false;
    float progress = 0.0f;
    std::string status;
    std::string last_error;
    std::string bin_dir;
};

void engine_init(Engine& engine);
void _start_engine_job(Engine& engine, Engine_Job_Kind kind, bool install_ytdlp, bool install_ffmpeg);
void engine_cancel(Engine& engine);
Engine_Snapshot engine_get_snapshot(Engine& engine);
void engine_shutdown(Engine& engine);

// Probing while a probe runs, otherwise Ready or Missing by the tool's found flag.
Tool_Status engine_tool_status(const Engine_Snapshot& snapshot, bool tool_found);

// ---- Shared by the engine's own files (and its tests) ----

using Engine_Line_Fn = void (*)(Engine& engine, const std::string& line, void* user_data);

struct Tracked_Run {
    bool started = false;
    std::string output;
    int exit_code = -1;
    bool cancelled = false;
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
    std::string curl_program;
    std::string tar_program;
    Engine_Download ytdlp;
    Engine_Download ffmpeg;
    Engine_Download ffmpeg_mirror;
};

Engine_Sources _engine_sources();

void _replace_str(std::string& field, const std::string& text);
void _set_status(Engine& engine, const std::string& text, float progress);
void _set_error(Engine& engine, const std::string& text);
void _set_progress(Engine& engine, float progress);
Tracked_Run _run_tracked_process(Engine& engine, const std::vector<std::string>& args,
                                 const std::string& working_dir, Engine_Line_Fn on_line, void* user_data,
                                 bool capture);
std::string _find_tool(const std::string& bin_dir, const std::string& exe_bin_dir,
                       const std::string& file_name, const std::string& bare_name);
std::string _first_output_line(const std::string& output);
std::string _ffmpeg_version_token(const std::string& first_line);
void _probe_tools_sync(Engine& engine, bool set_status);
void _curl_progress_line(Engine& engine, const std::string& line, void* user_data);
bool _download_with_curl(Engine& engine, const Engine_Download& source, const std::string& dest,
                         const std::string& label, float base, float span, std::string& error);
std::string _checksum_from_list(const std::string& list, const Engine_Download& source);
void _install_tools_sync(Engine& engine, bool install_ytdlp, bool install_ffmpeg);
bool _install_ffmpeg_binaries(const std::string& source_dir, const std::string& bin_dir);
void _update_ytdlp_sync(Engine& engine);

}  // namespace vantle
