// Engine state and jobs: start, cancel, snapshot and shutdown, the child runner the jobs share,
// and the tool probe. Installing and updating live in engine_install.cpp.
#include "engine.h"

#include <chrono>
#include <system_error>

#include "platform_win.h"
#include "wake.h"

namespace vantle {

// Runs one background job at a time over a single Engine record guarded by its lock.
// _start_engine_job raises busy or probing and starts a worker, which switches on the job kind and
// lowers the flags when it ends. Child programs go through _run_tracked_process, which puts the
// running child in the record so that engine_cancel, engine_reprobe and engine_shutdown can kill
// it from another thread. Slow work, observer calls and joins happen with the lock released,
// because the mutex is not recursive and the worker needs it to finish.
struct Engine_Job {
    Engine* engine = nullptr;
    Engine_Job_Kind kind = Engine_Job_Kind::Probe;
    // The three install flags are read for an Install job; Probe and Update ignore them.
    bool install_ytdlp = false;
    bool install_ffmpeg = false;
    bool install_deno = false;
};

// Clearing and shrinking before the assignment asks the string to give back its old buffer instead
// of keeping it. Because field is emptied first, text must not be a reference to the same string.
// Callers guard the field with the engine's lock.
void _replace_str(std::string& field, const std::string& text) {
    field.clear();
    field.shrink_to_fit();
    if (!text.empty()) field = text;
}

// A changed status shows at once; a progress figure alone is paced by the window's loop.
static void _notify(Engine& engine, const std::string& status, float progress, bool progress_only = false) {
    // Callers must have released the engine's lock by now: an observer that took a snapshot would
    // otherwise deadlock on it. This is why they pass copies of the status and progress made under
    // the lock.
    if (engine.status_observer) engine.status_observer(status, progress);
    if (progress_only) wake_post_progress();
    else wake_post();  // the banner and the header pills show the status
}

static float _clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// A negative progress keeps the current figure, as engine_init does with -1; other values are
// clamped, so 1.2 is stored as 1. The pair reported is copied in the same locked block that wrote
// it, so it matches what was stored.
void _set_status(Engine& engine, const std::string& text, float progress) {
    std::string status;
    float now;
    {
        std::lock_guard<std::mutex> g(engine.lock);
        _replace_str(engine.status, text);
        if (progress >= 0.0f) engine.progress = _clamp01(progress);
        status = engine.status;
        now = engine.progress;
    }
    _notify(engine, status, now);
}

// Unlike in _set_status, a negative figure is not a "keep" mark here: it is clamped to 0. The
// unchanged status is copied along because the observer takes both values.
void _set_progress(Engine& engine, float progress) {
    std::string status;
    float now = _clamp01(progress);
    {
        std::lock_guard<std::mutex> g(engine.lock);
        engine.progress = now;
        status = engine.status;
    }
    _notify(engine, status, now, true);
}

// The status observer is not called for an error; the window is only woken. The text stays until
// the next job starts or the engine shuts down.
void _set_error(Engine& engine, const std::string& text) {
    {
        std::lock_guard<std::mutex> g(engine.lock);
        _replace_str(engine.last_error, text);
    }
    wake_post();
}

// The thread owns its copy of the job, so nothing is left to free on either side.
static void _engine_worker_proc(Engine_Job job) {
    // The job carries a bare pointer, so the Engine must outlive the thread; engine_shutdown joins
    // it.
    Engine& engine = *job.engine;
    // The job's opening status is reported from here so observers see changes in order.
    std::string status;
    float progress;
    {
        std::lock_guard<std::mutex> g(engine.lock);
        status = engine.status;
        progress = engine.progress;
    }
    _notify(engine, status, progress);
    switch (job.kind) {
        case Engine_Job_Kind::Probe:
            // A re-probe pressed during a probe raises reprobe_requested and cancel_requested
            // together, which ends the current pass early. The lock is taken after the pass, so
            // testing and clearing the flags cannot interleave with engine_reprobe.
            // cancel_requested has to be lowered too, or the next pass would start no child.
            // During shutdown the loop ends instead and leaves the cancel standing.
            for (;;) {
                _probe_tools_sync(engine, true);
                std::lock_guard<std::mutex> g(engine.lock);
                if (!engine.reprobe_requested || engine.shutting_down) break;
                engine.reprobe_requested = false;
                engine.cancel_requested = false;
            }
            break;
        case Engine_Job_Kind::Install:
            _install_tools_sync(engine, job.install_ytdlp, job.install_ffmpeg, job.install_deno);
            break;
        case Engine_Job_Kind::Update: _update_ytdlp_sync(engine); break;
    }
    {
        // The flags drop in one locked step, so no one sees a job that is half over. The thread
        // object stays joinable after this; the next start or the shutdown joins it.
        std::lock_guard<std::mutex> g(engine.lock);
        engine.busy = false;
        engine.probing = false;
        engine.cancel_requested = false;
        engine.reprobe_requested = false;
    }
    wake_post();  // the job's buttons become usable again
}

// Without an application data folder the tool folder becomes the relative "bin", which depends on
// the current directory.
void engine_prepare(Engine& engine, Ytdlp_Channel channel) {
    std::string dir = platform_app_data_dir();
    std::string bin = dir.empty() ? std::string("bin") : platform_join(dir, "bin");
    std::lock_guard<std::mutex> g(engine.lock);
    _replace_str(engine.bin_dir, bin);
    engine.channel = channel;
}

// The channel is read and handed straight back so that engine_prepare keeps the one already set.
// The lock is released in between because engine_prepare takes it itself.
void engine_init(Engine& engine) {
    Ytdlp_Channel channel;
    {
        std::lock_guard<std::mutex> g(engine.lock);
        channel = engine.channel;
    }
    engine_prepare(engine, channel);
    _set_status(engine, "Checking tools...", -1.0f);
    _start_engine_job(engine, Engine_Job_Kind::Probe, false, false);
}

void _start_engine_job(Engine& engine, Engine_Job_Kind kind, bool install_ytdlp, bool install_ffmpeg,
                       bool install_deno) {
    std::unique_lock<std::mutex> g(engine.lock);
    if (engine.busy || engine.probing) return;  // one job at a time; extra requests are dropped
    // A finished job leaves a joinable thread, and assigning a new std::thread over one would
    // terminate the program. It is moved out and joined with the lock released, so others are not
    // held up. Another caller may start a job in that gap, hence the second test of the flags.
    if (engine.worker.joinable()) {
        std::thread finished = std::move(engine.worker);
        g.unlock();
        finished.join();
        g.lock();
        if (engine.busy || engine.probing) return;
    }
    // Forgets a cancel pressed while nothing was running, which would otherwise stop this job
    // before its first child.
    engine.cancel_requested = false;
    _replace_str(engine.last_error, "");
    // A probe leaves the progress figure as it was; an install or update starts it again from 0.
    if (kind == Engine_Job_Kind::Probe) {
        engine.probing = true;
        _replace_str(engine.status, "Checking yt-dlp and ffmpeg...");
    } else {
        engine.busy = true;
        engine.progress = 0.0f;
        _replace_str(engine.status, kind == Engine_Job_Kind::Install ? "Starting engine installation..."
                                                                     : "Updating yt-dlp...");
    }
    // The flags are already up when the thread is created, and its first step waits for the lock
    // held here. If the system refuses a thread, they must come down again, or later requests
    // would be dropped as if a job were running.
    try {
        engine.worker = std::thread(_engine_worker_proc, Engine_Job{&engine, kind, install_ytdlp, install_ffmpeg, install_deno});
    } catch (const std::system_error&) {
        engine.busy = false;
        engine.probing = false;
        _replace_str(engine.last_error, "Failed to start worker thread");
    }
}

// The flag is raised even when no child is running, so a job between two children starts no
// further one. The kill happens under the lock because process_active vouches for the record:
// _run_tracked_process lowers it under the same lock before closing the child.
void engine_cancel(Engine& engine) {
    std::string status;
    float progress = 0.0f;
    bool changed = false;
    {
        std::lock_guard<std::mutex> g(engine.lock);
        engine.cancel_requested = true;
        if (engine.process_active) {
            win_process_kill(engine.process);
            _replace_str(engine.status, "Cancelling...");
            status = engine.status;
            progress = engine.progress;
            changed = true;
        }
    }
    if (changed) _notify(engine, status, progress);
}

// Ignored during an install or update. During a probe it only raises flags and kills the child;
// the worker's own loop then probes again. When idle, the lock is released before
// _start_engine_job, which takes it itself.
void engine_reprobe(Engine& engine) {
    {
        std::lock_guard<std::mutex> g(engine.lock);
        if (engine.busy) return;
        if (engine.probing) {
            engine.reprobe_requested = true;
            engine.cancel_requested = true;
            if (engine.process_active) win_process_kill(engine.process);
            return;
        }
    }
    _start_engine_job(engine, Engine_Job_Kind::Probe, false, false);
}

// Everything is copied under one lock, so the fields belong to the same moment and the caller can
// read them afterwards without locking.
Engine_Snapshot engine_get_snapshot(Engine& engine) {
    std::lock_guard<std::mutex> g(engine.lock);
    Engine_Snapshot s;
    s.ytdlp_path = engine.ytdlp_path;
    s.ffmpeg_path = engine.ffmpeg_path;
    s.ytdlp_version = engine.ytdlp_version;
    s.ffmpeg_version = engine.ffmpeg_version;
    s.ytdlp_found = engine.ytdlp_found;
    s.ffmpeg_found = engine.ffmpeg_found;
    s.deno_path = engine.deno_path;
    s.deno_version = engine.deno_version;
    s.deno_found = engine.deno_found;
    s.ytdlp_latest = engine.ytdlp_latest;
    s.ytdlp_installed_on = engine.ytdlp_installed_on;
    s.ytdlp_update_note = engine.ytdlp_update_note;
    s.probe_note = engine.probe_note;
    // Worked out here rather than stored, from the path in use and the current tool folder, so it
    // cannot lag behind either.
    s.ytdlp_own = engine.ytdlp_found && _ytdlp_in_tool_folder(engine.ytdlp_path, engine.bin_dir);
    s.deno_own = engine.deno_found && _ytdlp_in_tool_folder(engine.deno_path, engine.bin_dir);
    s.latest_checking = engine.latest_checking;
    s.latest_checked = engine.latest_checked;
    s.latest_error = engine.latest_error;
    s.busy = engine.busy;
    s.probing = engine.probing;
    s.progress = engine.progress;
    s.status = engine.status;
    s.last_error = engine.last_error;
    s.bin_dir = engine.bin_dir;
    return s;
}

// Outdated is not a result here, since the age or version of the tool is not looked at.
Tool_Status engine_tool_status(const Engine_Snapshot& snapshot, bool tool_found) {
    if (snapshot.probing) return Tool_Status::Probing;
    return tool_found ? Tool_Status::Ready : Tool_Status::Missing;
}

// Cancel, kill and shutting_down are set in one locked step, so a probe loop cannot clear the
// cancel and begin another pass. Each thread is moved out under the lock but joined outside it,
// because the worker needs the lock to finish. The call blocks until both threads have ended.
void engine_shutdown(Engine& engine) {
    std::thread worker;
    {
        std::lock_guard<std::mutex> g(engine.lock);
        engine.cancel_requested = true;
        if (engine.process_active) win_process_kill(engine.process);
        engine.shutting_down = true;
        if (engine.latest_process_active) win_process_kill(engine.latest_process);
        worker = std::move(engine.worker);
    }
    if (worker.joinable()) worker.join();
    std::thread latest;
    {
        std::lock_guard<std::mutex> g(engine.lock);
        latest = std::move(engine.latest_worker);
    }
    if (latest.joinable()) latest.join();
    std::lock_guard<std::mutex> g(engine.lock);
    engine.shutting_down = false;  // nothing runs any more: the record is as new
    for (std::string* s : {&engine.ytdlp_path, &engine.ytdlp_version, &engine.ffmpeg_path, &engine.ffmpeg_version,
                           &engine.deno_path, &engine.deno_version, &engine.status, &engine.last_error,
                           &engine.bin_dir}) {
        _replace_str(*s, "");
    }
}

// Empty lines are dropped, so the "\n" of a CRLF pair does not produce a second call.
static void _emit_line(Engine& engine, std::string& line, Engine_Line_Fn on_line, void* user_data) {
    if (!line.empty()) on_line(engine, line, user_data);
    line.clear();
}

// Blocks until the child has ended and its output is read. A timeout_ms of 0 or less means no
// limit. on_line runs on the calling thread with the lock released, so it may call _set_progress
// and the like. started stays false when the child could not be launched or a cancel came first.
Tracked_Run _run_tracked_process(Engine& engine, const std::vector<std::string>& args,
                                 const std::string& working_dir, Engine_Line_Fn on_line, void* user_data,
                                 bool capture, int timeout_ms) {
    Tracked_Run run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    {
        std::lock_guard<std::mutex> g(engine.lock);
        if (engine.cancel_requested) {
            run.cancelled = true;
            return run;
        }
    }
    Tracked_Process p;
    if (!win_process_start(args, working_dir, p)) return run;
    run.started = true;
    {
        // A cancel that arrived while the child was starting found process_active down and had
        // nothing to kill. Testing again in the same locked step that publishes the child closes
        // that gap.
        std::unique_lock<std::mutex> g(engine.lock);
        if (engine.cancel_requested) {
            g.unlock();
            win_process_discard(p);
            run.cancelled = true;
            return run;
        }
        // The engine gets a copy for other threads to kill through; reading, waiting and closing
        // go on through the local p.
        engine.process = p;
        engine.process_active = true;
    }

    char buf[4096];
    std::string line;
    for (;;) {
        {
            // Both limits are checked on every turn, so a child that never stops printing is still
            // caught. After a kill the loop reads on until the output reports its end. The timeout
            // kill is sent once, guarded by timed_out.
            std::lock_guard<std::mutex> g(engine.lock);
            if (engine.cancel_requested && engine.process_active) win_process_kill(engine.process);
            if (timeout_ms > 0 && !run.timed_out && std::chrono::steady_clock::now() >= deadline) {
                run.timed_out = true;
                win_process_kill(engine.process);
            }
        }
        Process_Read_Result r = win_process_read(p, buf, sizeof buf);
        // No bytes without done means nothing has arrived yet, so the loop rests 10 ms rather than
        // spin. Bytes and done may come together, which is why done is tested again after the
        // chunk is handled.
        if (r.bytes == 0) {
            if (r.done) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (capture) run.output.append(buf, r.bytes);
        if (on_line != nullptr) {
            for (size_t i = 0; i < r.bytes; ++i) {
                char c = buf[i];
                // A lone carriage return also ends a line, so progress text that a tool rewrites
                // in place arrives piece by piece. For "a\r\nb" the calls are "a", then "b" from
                // the flush after the loop.
                if (c == '\r' || c == '\n') {
                    _emit_line(engine, line, on_line, user_data);
                } else {
                    line.push_back(c);
                }
            }
        }
        if (r.done) break;
    }
    if (on_line != nullptr) _emit_line(engine, line, on_line, user_data);

    run.exit_code = win_process_wait(p);
    {
        std::lock_guard<std::mutex> g(engine.lock);
        // A cancel that came after the child ended by itself still counts, so cancelled can be
        // true beside an exit code of 0, and also beside timed_out.
        run.cancelled = engine.cancel_requested;
        engine.process_active = false;
        engine.process = Tracked_Process{};
    }
    // Closed outside the lock: the record is ours alone once the active flag is down.
    win_process_close(p);
    return run;
}

// The tool folder wins over the bin folder beside the program, and both win over PATH. The bare
// name is tried last, and only where it differs from the file name, as "yt-dlp" does from
// "yt-dlp.exe". An empty result means not found.
std::string _find_tool(const std::string& bin_dir, const std::string& exe_bin_dir,
                       const std::string& file_name, const std::string& bare_name) {
    if (!bin_dir.empty()) {
        std::string path = platform_join(bin_dir, file_name);
        if (platform_file_exists(path)) return path;
    }
    if (!exe_bin_dir.empty() && exe_bin_dir != bin_dir) {
        std::string path = platform_join(exe_bin_dir, file_name);
        if (platform_file_exists(path)) return path;
    }
    Find_Result found = platform_find_in_path(file_name);
    if (found.found) return found.path;
    if (!bare_name.empty() && bare_name != file_name) {
        found = platform_find_in_path(bare_name);
        if (found.found) return found.path;
    }
    return {};
}

static std::string _trim(const std::string& s) {
    const char* ws = " \t\r\n\v\f";
    size_t a = s.find_first_not_of(ws);
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(ws);
    return s.substr(a, b - a + 1);
}

std::string _first_output_line(const std::string& output) {
    size_t start = 0;
    // For "\r\n2026.08.19\n" the first piece is "\r", which trims to nothing; start moves to 2 and
    // the next piece is returned. When no newline is left, end becomes the size and start passes
    // it, which ends the loop.
    while (start <= output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        std::string line = _trim(output.substr(start, end - start));  // a CRLF's carriage return too
        if (!line.empty()) return line;
        start = end + 1;
    }
    return {};
}

std::string _ffmpeg_version_token(const std::string& first_line) {
    static const std::string prefix = "ffmpeg version ";
    if (first_line.compare(0, prefix.size(), prefix) != 0) return first_line;
    std::string rest = first_line.substr(prefix.size());
    size_t space = rest.find(' ');
    return space == std::string::npos ? rest : rest.substr(0, space);
}

// Runs one version query; an answer needs a clean start, exit code 0 and a non-empty line.
// A cancelled job starts nothing: _run_tracked_process checks the request first. A tool that
// does not answer in time is killed and named in `silent`.
static std::string _query_version(Engine& engine, const std::string& candidate, const char* flag, int timeout_ms,
                                  std::string& silent) {
    if (candidate.empty()) return {};
    Tracked_Run run = _run_tracked_process(engine, {candidate, flag}, "", nullptr, nullptr, true, timeout_ms);
    // A cancel also kills the child, so only a timeout without one is blamed on the tool.
    if (run.timed_out && !run.cancelled) {
        if (!silent.empty()) silent += "; ";
        // Rounds up to whole seconds: 1500 ms gives 2499 / 1000 = 2, and 10000 ms gives 10.
        silent += candidate + " did not answer within " + std::to_string((timeout_ms + 999) / 1000) + " s";
        return {};
    }
    if (!run.started || run.cancelled || run.exit_code != 0) return {};
    return _first_output_line(run.output);
}

// Compares the folder as plain text, so the same folder spelled another way does not match. Paths
// that _find_tool joined from bin_dir are the ones meant to match.
bool _ytdlp_in_tool_folder(const std::string& path, const std::string& bin_dir) {
    if (path.empty() || bin_dir.empty()) return false;
    return platform_folder_part(path) == bin_dir;
}

std::string _installed_stamp_path(const std::string& bin_dir) {
    std::string parent = platform_folder_part(bin_dir);
    // A bin_dir with no folder part, such as the relative "bin", puts the file in the current
    // directory.
    return platform_join(parent.empty() ? std::string(".") : parent, "yt-dlp-installed.txt");
}

// The day Vantle placed its own yt-dlp, written by the install.
static std::string _installed_on(const std::string& bin_dir) {
    std::string text;
    if (bin_dir.empty() || !platform_read_file(_installed_stamp_path(bin_dir), text)) return {};
    return _trim(text);
}

// Settings are copied under the lock, the searches and version queries run without it, and the
// results are stored in one locked step, so a snapshot never mixes two probes.
void _probe_tools_sync(Engine& engine, bool set_status) {
    std::string bin_dir;
    int timeout_ms;
    {
        std::lock_guard<std::mutex> g(engine.lock);
        bin_dir = engine.bin_dir;
        timeout_ms = engine.probe_timeout_ms;
    }
    Engine_Sources src = _engine_sources();
    std::string exe_bin_dir = platform_join(platform_get_exe_dir(), "bin");
    std::string ytdlp = _find_tool(bin_dir, exe_bin_dir, src.ytdlp_file, "yt-dlp");
    std::string ffmpeg = _find_tool(bin_dir, exe_bin_dir, src.ffmpeg_file, "ffmpeg");
    std::string deno = _find_tool(bin_dir, exe_bin_dir, src.deno_file, "deno");

    std::string silent;
    std::string ytdlp_version = _query_version(engine, ytdlp, "--version", timeout_ms, silent);
    std::string ffmpeg_line = _query_version(engine, ffmpeg, "-version", timeout_ms, silent);
    std::string ffmpeg_version = ffmpeg_line.empty() ? std::string() : _ffmpeg_version_token(ffmpeg_line);
    std::string deno_version = engine_deno_version_token(_query_version(engine, deno, "--version", timeout_ms, silent));
    // A tool counts as found only when it answered its version query. A file that exists but fails
    // to run is stored with an empty path, like a missing one.
    bool ytdlp_ok = !ytdlp_version.empty();
    bool ffmpeg_ok = !ffmpeg_version.empty();
    bool deno_ok = !deno_version.empty();
    std::string installed_on = ytdlp_ok && _ytdlp_in_tool_folder(ytdlp, bin_dir) ? _installed_on(bin_dir) : "";

    std::string status;
    float progress = 0.0f;
    bool changed = false;
    {
        std::lock_guard<std::mutex> g(engine.lock);
        // A cancelled probe learnt nothing: what was known before stays.
        if (engine.cancel_requested) {
            // With a re-probe pending the worker is about to start over, so "Check cancelled" is
            // not shown in between.
            if (!set_status || engine.reprobe_requested) return;
            _replace_str(engine.status, "Check cancelled");
            status = engine.status;
            progress = engine.progress;
            changed = true;
        }
    }
    if (changed) {
        _notify(engine, status, progress);
        return;
    }
    {
        std::lock_guard<std::mutex> g(engine.lock);
        // Tested again because the lock was released since the last test, and a cancel in that gap
        // must also leave the old results in place.
        if (engine.cancel_requested) return;
        _replace_str(engine.ytdlp_path, ytdlp_ok ? ytdlp : std::string());
        _replace_str(engine.ytdlp_version, ytdlp_version);
        engine.ytdlp_found = ytdlp_ok;
        _replace_str(engine.ffmpeg_path, ffmpeg_ok ? ffmpeg : std::string());
        _replace_str(engine.ffmpeg_version, ffmpeg_version);
        engine.ffmpeg_found = ffmpeg_ok;
        _replace_str(engine.deno_path, deno_ok ? deno : std::string());
        _replace_str(engine.deno_version, deno_version);
        engine.deno_found = deno_ok;
        _replace_str(engine.ytdlp_installed_on, installed_on);
        _replace_str(engine.probe_note, silent);
        if (set_status) {
            // The first match wins, so a tool that timed out hides the other texts, and probe_note
            // names it. A missing Deno alone still reads "Engine ready".
            const char* text = !silent.empty()         ? "A tool did not answer"
                               : ytdlp_ok && ffmpeg_ok ? "Engine ready"
                               : ytdlp_ok              ? "ffmpeg not found (merging/audio limited)"
                               : ffmpeg_ok             ? "yt-dlp not found"
                                                       : "yt-dlp and ffmpeg not found";
            _replace_str(engine.status, text);
            status = engine.status;
            progress = engine.progress;
            changed = true;
        }
    }
    if (changed) _notify(engine, status, progress);
}

}  // namespace vantle
