// Progress lines parsed per second over recorded yt-dlp downloads: line by line through
// ytdlp_parse_progress_line with the download manager's lock taken for every line (the first
// three), and every recorded download run as the download worker takes it in: reads of 4096
// bytes, each cut into lines and parsed under one lock with one clock reading.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "ytdlp.h"
#include "ytdlp_ops.h"

namespace {

using namespace vantle;

std::string _read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> _load_lines(const char* recording) {
    std::vector<std::string> lines;
    std::string cur;
    for (char c : _read(std::string(VANTLE_SHARED_DIR) + "/fixtures/ytdlp/" + recording)) {
        if (c == '\r' || c == '\n') {
            if (!cur.empty()) lines.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

void _replay(benchmark::State& state, const std::vector<std::string>& lines) {
    if (lines.empty()) {
        state.SkipWithError("recording not found");
        return;
    }
    Downloader d;
    Queue_Item item;
    item.status = Item_Status::Downloading;
    for (auto _ : state) {
        for (const std::string& line : lines) {
            std::lock_guard<std::mutex> hold(d.lock);
            ytdlp_parse_progress_line(item, line);
        }
        benchmark::DoNotOptimize(item.progress);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(lines.size()));
}

// Separate video and audio streams over HLS: mostly progress records, a stream switch, a merge.
void BM_ParseHlsMergeRun(benchmark::State& state) {
    static const std::vector<std::string> lines = _load_lines("upstream/d05_b_hls_merge/output.txt");
    _replay(state, lines);
}
BENCHMARK(BM_ParseHlsMergeRun);

// A direct download: few records, more plain lines.
void BM_ParseDirectRun(benchmark::State& state) {
    static const std::vector<std::string> lines = _load_lines("upstream/d01_a_mp4_direct/output.txt");
    _replay(state, lines);
}
BENCHMARK(BM_ParseDirectRun);

// Progress records only, the common case during a long download.
void BM_ParseProgressRecords(benchmark::State& state) {
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> out;
        for (std::string& l : _load_lines("upstream/d05_b_hls_merge/output.txt"))
            if (l.rfind("VNPROG|", 0) == 0) out.push_back(std::move(l));
        return out;
    }();
    _replay(state, lines);
}
BENCHMARK(BM_ParseProgressRecords);

// One read of the worker: its complete lines.
using _Read = std::vector<std::string>;

// Every recorded download run (d*, and the f* failures), as the worker's reads would bring it in.
std::vector<std::vector<_Read>> _load_runs_as_read() {
    std::vector<std::vector<_Read>> runs;
    for (const char* group : {"upstream", "debian"}) {
        const std::filesystem::path dir = std::filesystem::path(VANTLE_SHARED_DIR) / "fixtures/ytdlp" / group;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
            const std::string name = entry.path().filename().string();
            if (name.empty() || (name[0] != 'd' && name[0] != 'f')) continue;
            const std::string text = _read((entry.path() / "output.txt").string());
            std::vector<_Read> reads;
            std::string line;
            for (size_t at = 0; at < text.size(); at += ytdlp_download_read_size) {
                _Read read;
                _split_output_lines(line, text.data() + at, std::min(ytdlp_download_read_size, text.size() - at), read);
                reads.push_back(std::move(read));
            }
            if (!line.empty()) reads.push_back({line});
            runs.push_back(std::move(reads));
        }
    }
    return runs;
}

void BM_ParseRecordedRunsAsRead(benchmark::State& state) {
    static const std::vector<std::vector<_Read>> runs = _load_runs_as_read();
    int64_t lines = 0;
    for (const auto& run : runs)
        for (const _Read& read : run) lines += int64_t(read.size());
    if (lines == 0) {
        state.SkipWithError("recordings not found");
        return;
    }
    Downloader d;
    for (auto _ : state) {
        for (const auto& run : runs) {
            Queue_Item item;
            item.status = Item_Status::Downloading;
            for (const _Read& read : run) {
                std::lock_guard<std::mutex> hold(d.lock);
                const int64_t now = ytdlp_now_ns();
                for (const std::string& line : read) ytdlp_parse_progress_line_at(item, line, now);
            }
            benchmark::DoNotOptimize(item.progress);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * lines);
}
BENCHMARK(BM_ParseRecordedRunsAsRead);

}  // namespace

BENCHMARK_MAIN();
