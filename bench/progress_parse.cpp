// Progress lines parsed per second: recorded yt-dlp downloads replayed line by line through
// ytdlp_parse_progress_line with the download manager's lock taken for every line.
#include <benchmark/benchmark.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "ytdlp.h"

namespace {

using namespace vantle;

std::vector<std::string> _load_lines(const char* recording) {
    std::ifstream in(std::string(VANTLE_SHARED_DIR) + "/fixtures/ytdlp/" + recording, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::vector<std::string> lines;
    std::string cur;
    for (char c : ss.str()) {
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

}  // namespace

BENCHMARK_MAIN();
