// Cost of one UI frame of the lower workspace, headless: the queue snapshot and the queue panel with
// 10, 100 and 1,000 items (half of them downloading with full speed histories and 500-line logs)
// and the console drawer open at 1,000 lines, through ImGui's NewFrame .. Render.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <memory>
#include <string>

#include "app.h"
#include "bench_ui.h"
#include "gl_damage.h"
#include "ui_queue.h"
#include "ytdlp.h"

namespace {

using namespace vantle;

struct Bench_Ui {
    Bench_Imgui imgui;
    std::unique_ptr<App> app;

    explicit Bench_Ui(int items) {
        app = std::make_unique<App>();
        app->config = config_default();
        app->config.show_console_drawer = true;
        app->console_autoscroll = true;
        Downloader& d = app->downloader;
        std::lock_guard<std::mutex> hold(d.lock);
        for (int i = 0; i < items; ++i) {
            Queue_Item* item = _make_queue_item_locked(d, app->config);
            item->url = "https://127.0.0.1/watch?v=" + std::to_string(i);
            item->title = "A fairly long video title that needs shortening in the card, number " + std::to_string(i);
            item->channel = "Some Channel";
            item->thumb_key = "thumb" + std::to_string(i);
            item->duration = 600 + i;
            item->downloaded_bytes = 40 << 20;
            item->total_bytes = 100 << 20;
            if (i % 2 == 0) {
                item->status = Item_Status::Downloading;
                item->progress = item->display_progress = 0.4f;
                item->speed = 3.5 * 1048576.0;
                item->eta = 30;
                for (int k = 0; k < 80; ++k) _push_speed_sample(*item, 1.0f + static_cast<float>(k % 9) * 0.4f);
                for (int k = 0; k < 500; ++k)
                    _append_item_log_locked(*item, "[download]  40.0% of  100.00MiB at  3.50MiB/s ETA 00:30 line " +
                                                       std::to_string(k));
            } else {
                item->status = i % 4 == 1 ? Item_Status::Completed : Item_Status::Queued;
            }
            d.queue.push_back(item);
        }
        for (int k = 0; k < 1000; ++k)
            _append_console_locked(d, "[#" + std::to_string(k % 50 + 1) + "] [download] Destination: file " +
                                          std::to_string(k) + ".mp4");
    }
    ~Bench_Ui() {
        ytdlp_shutdown(app->downloader);
        app.reset();
    }

    void frame() {
        bench_ui_frame([&] {
            ImGui::SetCursorPos(ImVec2(12, 200));
            render_queue_panel(*app, 1316, 600, 1.0f);
            render_console_drawer(*app, 1316, 1.0f);
        });
    }
};

void BM_UiFrame(benchmark::State& state) {
    Bench_Ui ui(static_cast<int>(state.range(0)));
    for (int i = 0; i < 3; ++i) ui.frame();  // settle window sizes and scroll limits
    for (auto _ : state) ui.frame();
    state.counters["draw_vertices"] = static_cast<double>(ImGui::GetDrawData()->TotalVtxCount);
}

// The frame and the renderer's diff against the frame before (what a partial redraw starts from).
void BM_UiFrameAndDamage(benchmark::State& state) {
    Bench_Ui ui(static_cast<int>(state.range(0)));
    Gl_Damage damage;
    for (int i = 0; i < 3; ++i) {
        ui.frame();
        gl_damage_update(damage, *ImGui::GetDrawData(), 1340, 960);
    }
    for (auto _ : state) {
        ui.frame();
        benchmark::DoNotOptimize(gl_damage_update(damage, *ImGui::GetDrawData(), 1340, 960));
    }
}

// The snapshot alone: one lock round copying every item.
void BM_QueueSnapshot(benchmark::State& state) {
    Bench_Ui ui(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(_take_queue_snapshot(ui.app->downloader, 0));
}

}  // namespace

BENCHMARK(BM_UiFrame)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UiFrameAndDamage)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QueueSnapshot)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
