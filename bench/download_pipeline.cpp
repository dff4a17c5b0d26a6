// What the download pipeline costs on top of yt-dlp: the same large local file fetched from
// 127.0.0.1 by yt-dlp run directly (output to /dev/null) and through a queue item (scheduler,
// worker, line parsing, console); and inspect-to-Ready against yt-dlp --dump-single-json alone.
// Needs yt-dlp, ffmpeg and python3 (its http.server serves the files). The medians of the
// repetitions give the ratios.
//   bench_download_pipeline [--size-mb=N] [benchmark flags]
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "engine.h"
#include "platform_win.h"
#include "process_win.h"
#include "ytdlp_ops.h"

using namespace vantle;

namespace {

// What the runs share: _setup fills it, the timers read it and _teardown releases it. The drain
// thread has to be joined before this global is destroyed, since destroying a joinable std::thread
// ends the process.
struct Bench_Env {
    std::string dir;
    std::string out_dir;
    std::string ytdlp;
    std::string ytdlp_version;
    std::string ffmpeg;
    std::string big_url;
    std::string small_url;
    Tracked_Process server;
    std::thread drain;
    std::atomic<bool> stop{false};
    bool ok = false;
};
Bench_Env env;

// Quotes one word for the shell. Inside single quotes only the quote itself is special, so it
// closes the string, adds an escaped quote and opens it again: a'b becomes 'a'\''b'.
std::string _quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Returns what the command wrote to standard output. The exit status is dropped, and a failed
// popen gives an empty string.
std::string _run_out(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// The fixed seed gives the same bytes on every run. A block is 65,536 words of 8 bytes, or 512
// KiB, and the last write is cut to what is left. A failed write leaves the stream in a failed
// state, which the return value reports.
bool _write_random(const std::string& path, uint64_t bytes) {
    std::ofstream out(path, std::ios::binary);
    std::mt19937_64 rng(7);
    std::vector<uint64_t> block(1 << 16);
    for (uint64_t left = bytes; left > 0;) {
        for (auto& w : block) w = rng();
        uint64_t n = std::min<uint64_t>(left, block.size() * 8);
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
        left -= n;
    }
    return static_cast<bool>(out);
}

// Returns false at the first step found to have failed, leaving in env what was made so far; main
// then calls _teardown to remove it.
bool _setup(uint64_t size_mb) {
    char tmpl[] = "/tmp/vantle-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return false;
    env.dir = tmpl;
    env.out_dir = env.dir + "/out";
    std::filesystem::create_directories(env.out_dir);
    env.ytdlp = platform_find_in_path("yt-dlp").path;
    env.ffmpeg = platform_find_in_path("ffmpeg").path;
    if (env.ytdlp.empty() || env.ffmpeg.empty()) return false;
    env.ytdlp_version = _run_out("yt-dlp --version");
    // Cuts the newline after the version. If the output is empty or all blanks, find_last_not_of
    // gives npos, npos + 1 wraps to 0 and the whole string is erased.
    env.ytdlp_version.erase(env.ytdlp_version.find_last_not_of(" \r\n") + 1);
    // The shift turns MB into bytes: 300 becomes 314,572,800.
    if (!_write_random(env.dir + "/big.mp4", size_mb << 20)) return false;
    std::string small = env.dir + "/sample.mp4";
    std::system(("ffmpeg -nostdin -loglevel error -f lavfi -i testsrc=size=640x360:rate=25 -f lavfi -i sine -t 3 "
                 "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac " + _quote(small)).c_str());

    // Port 0 lets the system pick a free port, which the server then names in its banner. -u keeps
    // Python from buffering that line, which would otherwise sit unseen while the loop below waits
    // for it.
    if (!win_process_start({"python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", env.dir},
                           "", env.server))
        return false;
    std::string banner;
    char buf[4096];
    int port = 0;
    // Waits for the banner for at most 1000 rounds, about 10 seconds when nothing arrives. The
    // text is gathered across reads because one read may end in the middle of the line. " port "
    // is 6 characters long, so from "port 40321 (" atoi starts at the 4 and stops at the space. A
    // server that exits early leaves port at 0.
    for (int i = 0; i < 1000 && port == 0; ++i) {
        Process_Read_Result r = win_process_read(env.server, buf, sizeof buf);
        banner.append(buf, r.bytes);
        if (size_t at = banner.find(" port "); at != std::string::npos) port = std::atoi(banner.c_str() + at + 6);
        if (r.done) break;
        if (r.bytes == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (port == 0) return false;
    // The server logs every request; keep its pipe drained.
    env.drain = std::thread([] {
        char b[4096];
        while (!env.stop) {
            // From here until the join in _teardown, this thread is the only reader of the
            // server's pipe.
            Process_Read_Result r = win_process_read(env.server, b, sizeof b);
            if (r.done) break;
            if (r.bytes == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    env.big_url = "http://127.0.0.1:" + std::to_string(port) + "/big.mp4";
    env.small_url = "http://127.0.0.1:" + std::to_string(port) + "/sample.mp4";
    return true;
}

// The order matters: the flag and the kill let the drain thread leave its loop, and it is joined
// before the process is closed, so it never reads from a closed one. After an early failure in
// _setup there may be no thread to join and no directory to remove.
void _teardown() {
    env.stop = true;
    win_process_kill(env.server);
    if (env.drain.joinable()) env.drain.join();
    win_process_wait(env.server);
    win_process_close(env.server);
    std::error_code ec;
    if (!env.dir.empty()) std::filesystem::remove_all(env.dir, ec);
}

// Runs before each timed download, outside the clock. A file left by the run before would make
// yt-dlp skip the download and report success at once.
void _clear_output() {
    std::error_code ec;
    std::filesystem::remove_all(env.out_dir, ec);
    std::filesystem::create_directories(env.out_dir, ec);
}

// Fills in the tools found by _setup directly, so no search for them falls into a timed run.
void _set_engine(Engine& e) {
    std::lock_guard<std::mutex> hold(e.lock);
    e.ytdlp_path = env.ytdlp;
    e.ytdlp_found = true;
    e.ffmpeg_path = env.ffmpeg;
    e.ffmpeg_found = true;
    e.ytdlp_version = env.ytdlp_version;
}

// Both sides of the download comparison use these settings, so yt-dlp is asked for the same work
// in each.
Config _config() {
    Config cfg;
    cfg.output_dir = env.out_dir;
    cfg.embed_thumbnail = false;
    return cfg;
}

// The exact list the worker would build for the item, run without the program around it.
std::string _direct_command() {
    Downloader d;
    Config cfg = _config();
    std::vector<std::string> args;
    {
        std::lock_guard<std::mutex> hold(d.lock);
        Queue_Item* item = _make_queue_item_locked(d, cfg);
        item->url = env.big_url;
        args = _build_download_args(*item, env.ytdlp, platform_folder_part(env.ffmpeg), Cookie_Browser::None, English,
                                    env.ytdlp_version);
        // The item was never put into d.queue, so it is freed here by hand, once the arguments
        // have been copied out of it.
        _free_queue_item(item);
    }
    std::string cmd;
    for (const std::string& a : args) cmd += _quote(a) + " ";
    return cmd + "> /dev/null 2>&1";
}

using Clock = std::chrono::steady_clock;

double _seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Each timer returns the run's wall time in seconds, or a negative value when the run failed.
double _time_command(const std::string& cmd) {
    auto t0 = Clock::now();
    // std::system goes through a shell, whose start is part of the time measured for yt-dlp alone.
    int rc = std::system(cmd.c_str());
    double t = _seconds_since(t0);
    return rc == 0 ? t : -1;
}

double _time_download_alone(const std::string& cmd) {
    _clear_output();
    return _time_command(cmd);
}

// Each run gets its own Downloader and Engine. The item is queued before the clock starts, so the
// time covers scheduling, the worker and the download.
double _time_download_queue_item() {
    _clear_output();
    Downloader d;
    Engine engine;
    _set_engine(engine);
    Config cfg = _config();
    {
        std::lock_guard<std::mutex> hold(d.lock);
        Queue_Item* item = _make_queue_item_locked(d, cfg);
        item->url = env.big_url;
        d.queue.push_back(item);
    }
    auto t0 = Clock::now();
    // Called once; the loop below only watches the status and never pumps again.
    ytdlp_pump_scheduler(d, engine, nullptr, 1, Cookie_Browser::None, English);
    Item_Status s = Item_Status::Downloading;
    // The starting value of s only gets the loop entered; the real status is read under the lock.
    // Queued counts as unfinished, and any status outside these three ends the wait.
    while (s == Item_Status::Downloading || s == Item_Status::Merging || s == Item_Status::Queued) {
        // The sleep comes before the lock is taken, so the worker is not held up by it. Polling
        // can add about a millisecond to the result.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::lock_guard<std::mutex> hold(d.lock);
        s = d.queue.front()->status;
    }
    double t = _seconds_since(t0);
    // The time is already taken, so shutdown is not counted. It runs while d and engine, which the
    // worker was given, still exist.
    ytdlp_shutdown(d);
    return s == Item_Status::Completed ? t : -1;
}

// The -- ends yt-dlp's options, so what follows is read as a URL.
std::string _inspect_command() {
    return _quote(env.ytdlp) + " --dump-single-json --no-playlist --no-warnings -- " + _quote(env.small_url) +
           " > /dev/null 2>&1";
}

double _time_inspect_to_ready(Engine& engine, const Config& cfg) {
    Downloader d;
    auto t0 = Clock::now();
    ytdlp_start_inspect(d, engine, cfg, nullptr, env.small_url, false);
    // The loop relies on ytdlp_start_inspect having set the state to Inspecting before it returns;
    // any other state seen at the first poll ends the wait, and all but Ready count as failure.
    Staging_State s = Staging_State::Inspecting;
    while (s == Staging_State::Inspecting) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::lock_guard<std::mutex> hold(d.lock);
        s = d.staging.state;
    }
    double t = _seconds_since(t0);
    ytdlp_shutdown(d);
    return s == Staging_State::Ready ? t : -1;
}

// With UseManualTime the library takes its time from SetIterationTime, so every successful
// iteration has to pass through here.
void _report(benchmark::State& state, double t) {
    if (t < 0) state.SkipWithError("run failed");
    else state.SetIterationTime(t);
}

// Takes a copy because it sorts. An even count averages the middle two: 1.0, 1.1, 1.2 and 1.3 give
// 1.15. An empty list gives 0.
double _median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void BM_Download_YtdlpAlone(benchmark::State& state) {
    std::string cmd = _direct_command();
    for (auto _ : state) _report(state, _time_download_alone(cmd));
}

void BM_Download_ThroughQueueItem(benchmark::State& state) {
    for (auto _ : state) _report(state, _time_download_queue_item());
}

void BM_Inspect_YtdlpAlone(benchmark::State& state) {
    std::string cmd = _inspect_command();
    for (auto _ : state) _report(state, _time_command(cmd));
}

void BM_Inspect_ToReady(benchmark::State& state) {
    Engine engine;
    _set_engine(engine);
    Config cfg = _config();
    for (auto _ : state) _report(state, _time_inspect_to_ready(engine, cfg));
}

// Alternating pairs cancel slow drifts of a busy machine; the counter is the median of the
// per-pair ratios (through the program / yt-dlp alone).
template <class Alone, class Through>
void _paired_ratio(benchmark::State& state, Alone alone, Through through) {
    std::vector<double> ratios;
    bool alone_first = true;
    for (auto _ : state) {
        // Which run goes first alternates, so neither profits from the other's warm caches.
        double a = alone_first ? alone() : 0;
        double b = through();
        // On the turns where through() went first, a was only a placeholder 0 until now.
        if (!alone_first) a = alone();
        alone_first = !alone_first;
        // A failed run ends the benchmark, as a ratio needs both times.
        if (a <= 0 || b <= 0) {
            state.SkipWithError("run failed");
            break;
        }
        // Each ratio compares two neighbouring runs: 10.0 s alone and 10.5 s through the program
        // give 1.05.
        ratios.push_back(b / a);
        // The time shown for these benchmarks is that of the whole pair; the comparison is in the
        // counter.
        state.SetIterationTime(a + b);
    }
    state.counters["ratio_median"] = _median(ratios);
}

void BM_Download_PairedRatio(benchmark::State& state) {
    std::string cmd = _direct_command();
    _paired_ratio(state, [&] { return _time_download_alone(cmd); }, [] { return _time_download_queue_item(); });
}

void BM_Inspect_PairedRatio(benchmark::State& state) {
    Engine engine;
    _set_engine(engine);
    Config cfg = _config();
    std::string cmd = _inspect_command();
    _paired_ratio(state, [&] { return _time_command(cmd); }, [&] { return _time_inspect_to_ready(engine, cfg); });
}

}  // namespace

// One iteration per repetition makes each download a sample of its own, from which the library
// reports the median.
BENCHMARK(BM_Download_YtdlpAlone)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseManualTime();
BENCHMARK(BM_Download_ThroughQueueItem)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseManualTime();
// All pairs belong to one repetition because _paired_ratio takes the median itself. With 12
// iterations, each side goes first six times.
BENCHMARK(BM_Download_PairedRatio)->Unit(benchmark::kMillisecond)->Iterations(12)->UseManualTime();
BENCHMARK(BM_Inspect_YtdlpAlone)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->UseManualTime();
BENCHMARK(BM_Inspect_ToReady)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->UseManualTime();
BENCHMARK(BM_Inspect_PairedRatio)->Unit(benchmark::kMillisecond)->Iterations(16)->UseManualTime();

int main(int argc, char** argv) {
    uint64_t size_mb = 300;
    // Read before the library sees the arguments. The last --size-mb wins, and the 10 is the
    // length of the prefix.
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--size-mb=", 10) == 0) size_mb = std::strtoull(argv[i] + 10, nullptr, 10);
    benchmark::Initialize(&argc, argv);
    if (!_setup(size_mb)) {
        std::fprintf(stderr, "bench_download_pipeline: needs yt-dlp, ffmpeg and python3\n");
        // Needed after a failed setup too, for the directory, the server and the files it may have
        // left.
        _teardown();
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    _teardown();
    return 0;
}
