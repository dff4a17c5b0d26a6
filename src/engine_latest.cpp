// Learning the latest yt-dlp (and, for --update-engines, Deno) release: one HEAD request for
// ".../releases/latest", whose redirect names the tag. In the window it runs on a thread of its own.
#include <chrono>
#include <system_error>

#include "engine.h"
#include "platform_win.h"
#include "text.h"

namespace vantle {

namespace {

// Runs curl in the check's own slot; shutdown kills it there.
bool _run_check(Engine& engine, const std::vector<std::string>& args, std::string& output, int& exit_code) {
    Tracked_Process p;
    // A failed start returns before the slot is touched, so output and exit_code keep what the
    // caller put in them.
    if (!win_process_start(args, "", p)) return false;
    {
        // The process is put in the slot and the shutdown flag is read under one hold of the lock.
        // If shutdown set the flag before the slot was filled, it had nothing to kill there, and
        // the test below does it instead.
        std::lock_guard<std::mutex> g(engine.lock);
        engine.latest_process = p;
        engine.latest_process_active = true;
        if (engine.shutting_down) win_process_kill(p);  // shutdown came between start and here
    }
    char buf[4096];
    for (;;) {
        Process_Read_Result r = win_process_read(p, buf, sizeof buf);
        // Bytes are appended before done is tested, so data that arrives with the final read is
        // kept.
        output.append(buf, r.bytes);
        if (r.done) break;
        // An empty read that is not done means nothing has arrived yet; the pause keeps the loop
        // from spinning.
        if (r.bytes == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    exit_code = win_process_wait(p);
    {
        // The slot is emptied before the process is closed, so no thread that holds the lock can
        // find a closed process in it.
        std::lock_guard<std::mutex> g(engine.lock);
        engine.latest_process_active = false;
        engine.latest_process = Tracked_Process{};
    }
    win_process_close(p);
    return true;
}

}  // namespace

std::string engine_location_header(std::string_view response) {
    std::string location;
    size_t start = 0;
    while (start < response.size()) {
        size_t end = response.find('\n', start);
        // A last line without a newline runs to the end of the text; start then lands past the end
        // and the loop stops.
        if (end == std::string_view::npos) end = response.size();
        std::string_view line = response.substr(start, end - start);
        start = end + 1;
        static constexpr std::string_view name = "location:";
        // Header names are case-insensitive in HTTP, so the front of the line is lowered before
        // the comparison. The length test comes first and skips lines too short to hold the name.
        if (line.size() < name.size() || ascii_lower(line.substr(0, name.size())) != name) continue;
        line.remove_prefix(name.size());
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        location = std::string(line);  // the last one wins, as after a chain of redirects
    }
    return location;
}

// The redirect target of one HEAD request for `url` ("" with a reason when there is none).
static std::string _fetch_latest_location(Engine& engine, const std::string& curl, const std::string& url,
                                          std::string& error) {
    // Callers tell failure by a non-empty error, so text left from an earlier call must not
    // survive.
    error.clear();
    int stall;
    {
        std::lock_guard<std::mutex> g(engine.lock);
        // The limit is copied out under the lock, which is free again before the request starts.
        // Zero or a negative setting becomes 30 seconds.
        stall = engine.stall_seconds > 0 ? engine.stall_seconds : 30;
    }
    const std::string limit = std::to_string(stall);
    std::string output;
    int code = -1;
    // curl does not follow redirects unless told to, so the headers printed here still contain the
    // redirect's own Location. The same limit bounds the connection and the whole request.
    if (!_run_check(engine,
                    {curl, "--silent", "--show-error", "--head", "--connect-timeout", limit, "--max-time", limit, url},
                    output, code)) {
        error = "Failed to launch " + curl;
        return {};
    }
    // Without --fail, curl exits with 0 even on an HTTP error status. Such a reply passes this
    // test and usually ends as an empty location.
    if (code != 0) {
        error = "the release server could not be reached (curl exit code " + std::to_string(code) + ")";
        return {};
    }
    return engine_location_header(output);
}

// Returns the tag, or "" with error set. The channel is copied under the lock, so a change made
// during the request does not affect this check.
std::string _fetch_latest_ytdlp_tag(Engine& engine, std::string& error) {
    Ytdlp_Channel channel;
    {
        std::lock_guard<std::mutex> g(engine.lock);
        channel = engine.channel;
    }
    const Engine_Sources src = _engine_sources(channel);
    const std::string location = _fetch_latest_location(engine, src.curl_program, src.latest_url, error);
    if (!error.empty()) return {};
    // A missing header and a redirect to something other than a dated release both give an empty
    // tag, hence one message for both.
    std::string tag = engine_tag_from_redirect(location);
    if (tag.empty()) error = "the release server named no latest release";
    return tag;
}

std::string _fetch_latest_deno_version(Engine& engine, std::string& error) {
    const Engine_Sources src = _engine_sources();
    const std::string location = _fetch_latest_location(engine, src.curl_program, src.deno_latest_url, error);
    if (!error.empty()) return {};
    std::string version = engine_deno_tag_from_redirect(location);
    if (version.empty()) error = "the release server named no latest release";
    return version;
}

// Thread body of the check: fetches with the lock free, then stores tag, error and both flags in
// one locked step, so a reader never sees a finished check without its result.
static void _latest_worker_proc(Engine* engine, void (*on_done)()) {
    std::string error;
    std::string tag = _fetch_latest_ytdlp_tag(*engine, error);
    {
        std::lock_guard<std::mutex> g(engine->lock);
        // A failed check leaves the tag learned earlier in place; a successful one clears the old
        // error.
        if (!tag.empty()) _replace_str(engine->ytdlp_latest, tag);
        _replace_str(engine->latest_error, tag.empty() ? error : std::string());
        engine->latest_checking = false;
        engine->latest_checked = true;
    }
    // Called after the lock is released, since a callback that takes engine.lock would otherwise
    // deadlock. It runs on the worker thread, after failures as well.
    if (on_done != nullptr) on_done();
}

void engine_check_latest_async(Engine& engine, void (*on_done)()) {
    std::lock_guard<std::mutex> g(engine.lock);
    // A thread stays joinable after its function has returned, so a finished worker that was not
    // joined also blocks a second check.
    if (engine.shutting_down || engine.latest_checking || engine.latest_worker.joinable()) return;  // once per run
    engine.latest_checking = true;
    try {
        // The lock is still held here, and the worker's first step is to take it, so the worker
        // cannot go on before latest_worker has been assigned.
        engine.latest_worker = std::thread(_latest_worker_proc, &engine, on_done);
    } catch (const std::system_error&) {
        // When no thread could be created, latest_worker stays unjoinable and the flag is taken
        // back, so a later call can try again.
        engine.latest_checking = false;
    }
}

}  // namespace vantle
