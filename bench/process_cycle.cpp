// Cost of one start / read-to-end / wait / close cycle of a trivial child (`true`), which bounds
// how fast version probes, thumbnail fetches and queue items can turn over. The argument is how
// many MB of written memory the starting process holds, as the window holds its driver's buffers
// and heap: a start that copied the address space would pay for it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "process_win.h"

static void BM_ProcessCycle(benchmark::State& state) {
    using namespace vantle;
    using Clock = std::chrono::steady_clock;
    char buf[4096];
    std::vector<double> cycle_us;
    cycle_us.reserve(1000);
    std::vector<char> held(size_t(state.range(0)) << 20, 1);
    benchmark::DoNotOptimize(held.data());
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        Tracked_Process p;
        if (!win_process_start({"/bin/true"}, "", p)) {
            state.SkipWithError("start failed");
            break;
        }
        // Spin on the non-blocking pipe instead of the callers' 10 ms sleep: the figure is the
        // cost of the process layer, not of the polling interval.
        for (;;) {
            Process_Read_Result r = win_process_read(p, buf, sizeof buf);
            if (r.done) break;
            if (r.bytes == 0) std::this_thread::yield();
        }
        benchmark::DoNotOptimize(win_process_wait(p));
        win_process_close(p);
        cycle_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    if (cycle_us.empty()) return;
    std::sort(cycle_us.begin(), cycle_us.end());
    state.counters["median_us"] = cycle_us[cycle_us.size() / 2];
    state.counters["p90_us"] = cycle_us[cycle_us.size() * 9 / 10];
}
BENCHMARK(BM_ProcessCycle)->Arg(0)->Arg(128)->Iterations(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
