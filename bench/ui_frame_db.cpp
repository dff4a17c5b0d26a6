// UI frame time while the database writes: 4 downloads whose progress and logs change all the time
// (four threads standing in for the workers) in a queue of 100, the queue panel drawn each frame,
// with the writer poked every frame (argument 1) or no database at all (argument 0).
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app.h"
#include "bench_ui.h"
#include "platform_win.h"
#include "ui_queue.h"

namespace {

using namespace vantle;

struct Bench_Downloads {
    Bench_Imgui imgui;
    std::unique_ptr<App> app;
    std::string dir;
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;

    explicit Bench_Downloads(bool with_db) {
        app = std::make_unique<App>();
        app->config = config_default();
        Downloader& d = app->downloader;
        {
            std::lock_guard<std::mutex> hold(d.lock);
            for (int i = 0; i < 100; ++i) {
                Queue_Item* q = _make_queue_item_locked(d, app->config);
                q->url = "https://127.0.0.1/watch?v=" + std::to_string(i);
                q->title = "A fairly long video title, number " + std::to_string(i);
                q->status = i < 4 ? Item_Status::Downloading : i % 2 ? Item_Status::Completed : Item_Status::Queued;
                d.queue.push_back(q);
            }
        }
        if (with_db) {
            char tmpl[] = "/tmp/vantle_bench_frame_XXXXXX";
            dir = mkdtemp(tmpl) ? tmpl : "";
            db_open(app->db, dir + "/vantle.db");
            db_start_writer(app->db, d);
            app->db_ready = true;
        }
        // Each stand-in worker moves its item about 50 times a second, as yt-dlp's progress lines do.
        for (int w = 0; w < 4; ++w) {
            workers.emplace_back([this, w] {
                int64_t n = 0;
                while (!stop.load()) {
                    {
                        std::lock_guard<std::mutex> hold(app->downloader.lock);
                        Queue_Item& q = *app->downloader.queue[size_t(w)];
                        q.downloaded_bytes += 65536;
                        q.total_bytes = 100 << 20;
                        q.progress = float(q.downloaded_bytes % (100 << 20)) / float(100 << 20);
                        _append_item_log_locked(q, "[download]  40.0% of 100.00MiB at 3.50MiB/s " + std::to_string(++n));
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            });
        }
    }
    ~Bench_Downloads() {
        stop.store(true);
        for (std::thread& t : workers) t.join();
        if (app->db_ready) app_persist_stop(*app, true);
        ytdlp_shutdown(app->downloader);
        app.reset();
        if (!dir.empty()) platform_delete_tree(dir);
    }
    void frame() {
        bench_ui_frame([&] {
            app_persist_frame(*app);
            render_queue_panel(*app, 1316, 800, 1.0f);
        });
    }
};

void BM_UiFrameWhileDownloading(benchmark::State& state) {
    Bench_Downloads b(state.range(0) != 0);
    for (int i = 0; i < 3; ++i) b.frame();
    for (auto _ : state) {
        b.frame();
        // Frames at about the loop's progress pace, so the writer runs between and during them.
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(BM_UiFrameWhileDownloading)->Arg(0)->Arg(1)->MinTime(3.0)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
