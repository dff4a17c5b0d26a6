// The engines from the command line, without a display: "vantle --engines" reports the three
// tools, "vantle --update-engines" installs what is missing and updates what is old. Both run the
// engine's own jobs on this thread and leave the window code alone.
#include "engine_cli.h"

#include <cstdio>
#include <cstdlib>

#include "config.h"
#include "engine.h"
#include "platform_win.h"

namespace vantle {

namespace {

bool _deno_behind(const std::string& version, const std::string& latest) {
    return engine_deno_version_number(latest) > engine_deno_version_number(version);
}

struct Cli_Row {
    const char* name;
    std::string version, path, state;
    bool usable, current;
};

// deno_latest: the latest Deno release when --update-engines learnt it ("" otherwise).
std::vector<Cli_Row> _cli_rows(const Engine_Snapshot& s, int today, const std::string& deno_latest = {}) {
    std::vector<Cli_Row> rows;
    const Tool_Status yt = engine_ytdlp_status(s, today);
    rows.push_back({"yt-dlp", s.ytdlp_version, s.ytdlp_path,
                    yt == Tool_Status::Missing    ? "missing"
                    : yt == Tool_Status::Outdated ? "outdated"
                                                  : "ready",
                    s.ytdlp_found, yt == Tool_Status::Ready});
    rows.push_back({"ffmpeg", s.ffmpeg_version, s.ffmpeg_path, s.ffmpeg_found ? "ready" : "missing", s.ffmpeg_found,
                    s.ffmpeg_found});
    // A Deno before 2.3.0 is outdated in a stronger sense: yt-dlp refuses it, so it does not count.
    const Tool_Status deno = engine_deno_status(s);
    const bool deno_behind = deno == Tool_Status::Ready && _deno_behind(s.deno_version, deno_latest);
    rows.push_back({"deno", s.deno_version, s.deno_path,
                    deno == Tool_Status::Missing    ? "missing"
                    : deno == Tool_Status::Outdated ? "outdated (older than 2.3.0: yt-dlp will not use it)"
                    : deno_behind                   ? "behind " + deno_latest
                                                    : "ready",
                    deno == Tool_Status::Ready, deno == Tool_Status::Ready && !deno_behind});
    return rows;
}

void _print_rows(const std::vector<Cli_Row>& rows) {
    for (const Cli_Row& r : rows) {
        std::printf("%-7s %-16s %-8s %s\n", r.name, r.version.empty() ? "-" : r.version.c_str(), r.state.c_str(),
                    r.path.empty() ? "-" : r.path.c_str());
    }
    std::fflush(stdout);
}

std::string _day_text(int stamp) {
    char day[16];
    std::snprintf(day, sizeof day, "%04d-%02d-%02d", stamp / 10000, stamp / 100 % 100, stamp % 100);
    return day;
}

// Progress on standard error: every new status once; curl's percentages in steps of ten.
void _print_status(const std::string& status, std::string& last) {
    if (status == last) return;
    const size_t open = status.rfind(" (");
    if (open != std::string::npos && status.size() > 2 && status.compare(status.size() - 2, 2, "%)") == 0) {
        const int percent = std::atoi(status.c_str() + open + 2);
        const size_t last_open = last.rfind(" (");
        const bool same_label = last_open == open && last.compare(0, open, status, 0, open) == 0;
        const int last_percent = same_label ? std::atoi(last.c_str() + last_open + 2) : -100;
        if (percent < 100 && percent - last_percent < 10) return;
    }
    last = status;
    std::fprintf(stderr, "%s\n", status.c_str());
}

Engine_Snapshot _probe(Engine& engine) {
    _probe_tools_sync(engine, false);
    return engine_get_snapshot(engine);
}

void _prepare(Engine& engine, Config& cfg) {
    engine_prepare(engine, cfg.ytdlp_nightly ? Ytdlp_Channel::Nightly : Ytdlp_Channel::Stable);
    std::lock_guard<std::mutex> g(engine.lock);
    engine.ytdlp_latest = cfg.ytdlp_latest;
}

int _report(Config& cfg) {
    Engine engine;
    _prepare(engine, cfg);
    const std::vector<Cli_Row> rows = _cli_rows(_probe(engine), engine_today_stamp());
    _print_rows(rows);
    engine_shutdown(engine);
    for (const Cli_Row& r : rows)
        if (!r.usable) return 1;
    return 0;
}

// Learns the latest yt-dlp; without an answer the age rule decides, and the command goes on.
void _learn_latest(Engine& engine, Config& cfg, const std::string& config_path) {
    std::string error;
    const std::string tag = _fetch_latest_ytdlp_tag(engine, error);
    if (tag.empty()) {
        std::fprintf(stderr, "Could not learn the latest yt-dlp release: %s; judging yt-dlp by its age\n",
                     error.c_str());
        return;
    }
    std::fprintf(stderr, "Latest yt-dlp release: %s\n", tag.c_str());
    {
        std::lock_guard<std::mutex> g(engine.lock);
        engine.ytdlp_latest = tag;
    }
    cfg.ytdlp_latest = tag;
    cfg.ytdlp_checked_on = _day_text(engine_today_stamp());
    if (!config_path.empty()) config_save(cfg, config_path);
}

// Learns the latest Deno; without an answer a ready Deno is kept as it is.
std::string _learn_latest_deno(Engine& engine) {
    std::string error;
    const std::string version = _fetch_latest_deno_version(engine, error);
    if (version.empty())
        std::fprintf(stderr, "Could not learn the latest Deno release: %s; keeping a Deno that is ready\n",
                     error.c_str());
    else
        std::fprintf(stderr, "Latest Deno release: %s\n", version.c_str());
    return version;
}

// Runs one engine job here and says how it ended; false when it failed.
bool _run_step(Engine& engine, const char* what, bool (*step)(Engine&)) {
    {
        std::lock_guard<std::mutex> g(engine.lock);
        engine.last_error.clear();
    }
    const bool ok = step(engine);
    const Engine_Snapshot s = engine_get_snapshot(engine);
    if (!ok || !s.last_error.empty()) {
        std::fprintf(stderr, "%s failed: %s\n", what, s.last_error.empty() ? s.status.c_str() : s.last_error.c_str());
        return false;
    }
    return true;
}

int _update(Config& cfg, const std::string& config_path) {
    Engine engine;
    _prepare(engine, cfg);
    std::string last;
    engine.status_observer = [&last](const std::string& status, float) { _print_status(status, last); };
    _learn_latest(engine, cfg, config_path);
    const std::string deno_latest = _learn_latest_deno(engine);
    Engine_Snapshot s = _probe(engine);
    const int today = engine_today_stamp();
    bool failed = false;

    const Tool_Status yt = engine_ytdlp_status(s, today);
    const bool yt_behind = engine_version_stamp(s.ytdlp_latest) > engine_version_stamp(s.ytdlp_version);
    if (yt == Tool_Status::Missing) {
        failed |= !_run_step(engine, "Installing yt-dlp", [](Engine& e) {
            _install_tools_sync(e, true, false, false);
            return true;
        });
    } else if (yt == Tool_Status::Outdated || yt_behind) {
        failed |= !_run_step(engine, "Updating yt-dlp", [](Engine& e) {
            _update_ytdlp_sync(e);
            return true;
        });
        const Engine_Snapshot after = engine_get_snapshot(engine);
        if (!after.ytdlp_update_note.empty()) std::fprintf(stderr, "%s\n", after.ytdlp_update_note.c_str());
    }
    // FFmpeg: when missing, and the tool folder's own copy is renewed.
    if (!s.ffmpeg_found || _ytdlp_in_tool_folder(s.ffmpeg_path, s.bin_dir)) {
        failed |= !_run_step(engine, "Installing ffmpeg", [](Engine& e) {
            _install_tools_sync(e, false, true, false);
            return true;
        });
    }
    // A Deno behind the latest release, wherever it is, gets the current one in the tool folder,
    // which wins the lookup; a system copy is left as it is.
    const bool deno_behind = engine_deno_ready(s) && _deno_behind(s.deno_version, deno_latest);
    if (!engine_deno_ready(s) || deno_behind) {
        failed |= !_run_step(engine, deno_behind ? "Updating Deno" : "Installing Deno", [](Engine& e) {
            _install_tools_sync(e, false, false, true);
            return true;
        });
    }

    const std::vector<Cli_Row> rows = _cli_rows(_probe(engine), today, deno_latest);
    engine.status_observer = nullptr;
    _print_rows(rows);
    engine_shutdown(engine);
    std::string behind;
    for (const Cli_Row& r : rows)
        if (!r.current) behind += std::string(behind.empty() ? "" : ", ") + r.name + " " + r.state;
    if (!behind.empty()) {
        std::fprintf(stderr, "Not all engines are ready: %s\n", behind.c_str());
        return 1;
    }
    if (failed) return 1;
    std::fprintf(stderr, "All engines are ready\n");
    return 0;
}

}  // namespace

Engine_Cli_Command engine_cli_command(const std::vector<std::string>& args) {
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--engines") return Engine_Cli_Command::Report;
        if (args[i] == "--update-engines") return Engine_Cli_Command::Update;
    }
    return Engine_Cli_Command::None;
}

int engine_cli_run(Engine_Cli_Command command) {
    const std::string config_path = config_path_default();
    Config cfg = config_load(config_path);
    const int code = command == Engine_Cli_Command::Update ? _update(cfg, config_path) : _report(cfg);
    config_destroy(cfg);
    return code;
}

}  // namespace vantle
