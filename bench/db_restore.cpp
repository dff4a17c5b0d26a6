// The database's figures: restoring a queue of 10,000 items at start (open, read, hand to the
// downloader; no thumbnails), and the file's size for 10,000 history rows.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "db.h"
#include "platform_win.h"
#include "ytdlp_ops.h"

namespace {

using namespace vantle;

// The caller owns the directory and deletes it. mkdtemp writes the chosen name over the XXXXXX in
// place, which is why it gets the string's own buffer. A failure gives an empty string.
std::string _temp_dir() {
    std::string tmpl = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp")) +
                       "/vantle_bench_db_XXXXXX";
    char* made = mkdtemp(tmpl.data());
    return made ? made : "";
}

// A queue as a long-used program leaves it: mostly finished items, some waiting, each with a log tail.
void _write_queue(const std::string& path, int items) {
    Db db;
    Downloader d;
    db_open(db, path);
    Db_Open_Report report;
    db_restore_queue(db, d, report);
    db_start_writer(db, d);
    {
        // Held while the whole queue is filled, as the _locked helpers expect; the inner block
        // releases it before the poke, close and shutdown below.
        std::lock_guard<std::mutex> hold(d.lock);
        Config cfg = config_default();
        for (int i = 0; i < items; ++i) {
            Queue_Item* q = _make_queue_item_locked(d, cfg);
            q->url = "https://www.youtube.com/watch?v=abcdefgh" + std::to_string(i);
            q->video_id = "abcdefgh" + std::to_string(i);
            q->thumb_key = q->video_id;
            q->title = "A fairly long video title as sites give them, number " + std::to_string(i);
            q->channel = "Some Channel";
            q->output_path = "/home/someone/Downloads/Vantle/" + q->title + ".mp4";
            // Every tenth item waits, so 10,000 items give 1,000 queued and 9,000 completed, with
            // twelve log lines each.
            q->status = i % 10 == 0 ? Item_Status::Queued : Item_Status::Completed;
            q->progress = 1.0f;
            q->total_bytes = q->downloaded_bytes = 50'000'000 + i;
            for (int k = 0; k < 12; ++k)
                _append_item_log_locked(*q, "[download] 100% of   47.68MiB in 00:00:12 at 3.91MiB/s line " + std::to_string(k));
            d.queue.push_back(q);
        }
    }
    db_poke(db);
    db_close(db, true);
    ytdlp_shutdown(d);
}

void BM_RestoreQueue(benchmark::State& state) {
    const std::string dir = _temp_dir();
    const std::string path = dir + "/vantle.db";
    // Written once, outside the loop, so each iteration restores the same file.
    _write_queue(path, int(state.range(0)));
    for (auto _ : state) {
        // Both objects are new in each iteration, so nothing restored earlier is left in them.
        // Their destructors run after ResumeTiming and so count towards the time.
        Db db;
        Downloader d;
        Db_Open_Report report = db_open(db, path);
        db_restore_queue(db, d, report);
        benchmark::DoNotOptimize(d.queue.size());
        // Closing and shutting down are kept out of the figure, which covers the open and the
        // restore.
        state.PauseTiming();
        db_close(db, true);
        ytdlp_shutdown(d);
        state.ResumeTiming();
    }
    platform_delete_tree(dir);
}

// Size on disk of 10,000 history rows written the way the writer writes them (checkpointed).
void BM_HistorySize(benchmark::State& state) {
    double bytes = 0;
    for (auto _ : state) {
        const std::string dir = _temp_dir();
        const std::string path = dir + "/vantle.db";
        Db db;
        db_open(db, path);
        // One transaction holds all the inserts; without it SQLite would commit every row on its
        // own.
        _db_exec(db.handle, "BEGIN");
        for (int i = 0; i < state.range(0); ++i) {
            Db_History_Row row;
            row.title = "A fairly long video title as sites give them, number " + std::to_string(i);
            row.url = "https://www.youtube.com/watch?v=abcdefgh" + std::to_string(i);
            row.video_id = "abcdefgh" + std::to_string(i);
            row.file_path = "/home/someone/Downloads/Vantle/" + row.title + " [" + row.video_id + "].mp4";
            row.size = 50'000'000 + i;
            row.finished_at = 1'766'000'000 + i;
            _db_insert_history(db.handle, row);
        }
        _db_exec(db.handle, "COMMIT");
        db_close(db, true);
        std::string text;
        // The whole file is read just for its length, and only after db_close has finished with
        // it.
        platform_read_file(path, text);
        bytes = double(text.size());
        platform_delete_tree(dir);
    }
    state.counters["file_bytes"] = bytes;
    // The file's fixed parts are spread over the rows too: 4,000,000 bytes for 10,000 rows would
    // give 400.
    state.counters["bytes_per_row"] = bytes / double(state.range(0));
}

}  // namespace

BENCHMARK(BM_RestoreQueue)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
// The result is a size rather than a time, so one iteration is enough.
BENCHMARK(BM_HistorySize)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
