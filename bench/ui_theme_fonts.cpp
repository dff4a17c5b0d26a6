// Font atlas build time at effective scales 1.0 and 2.0 (the four roles with merged Korean faces),
// and the first glyph-list build. Counters report the atlas size and the glyph count.
#include <benchmark/benchmark.h>

#include "theme.h"

namespace {

using namespace vantle;

void BM_FontAtlasBuild(benchmark::State& state) {
    const float scale = state.range(0) / 100.0f;
    ImGuiContext* ctx = ImGui::CreateContext();
    _ensure_korean_glyph_ranges();
    for (auto _ : state) theme_build_font_atlas(scale);
    const Theme_Font_Build_Info& info = theme_font_build_info();
    state.counters["atlas_w"] = info.tex_width;
    state.counters["atlas_h"] = info.tex_height;
    state.counters["glyphs"] = info.glyph_count;
    state.counters["ranges"] = (double)theme_glyph_ranges.size();
    ImGui::DestroyContext(ctx);
}
BENCHMARK(BM_FontAtlasBuild)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_GlyphRangesFirstBuild(benchmark::State& state) {
    for (auto _ : state) {
        theme_shutdown();
        _ensure_korean_glyph_ranges();
    }
    size_t code_points = 0;
    for (size_t i = 0; i + 1 < theme_glyph_ranges.size(); i += 2)
        code_points += theme_glyph_ranges[i + 1] - theme_glyph_ranges[i] + 1;
    state.counters["pairs"] = (double)(theme_glyph_ranges.size() / 2);
    state.counters["code_points"] = (double)code_points;
}
BENCHMARK(BM_GlyphRangesFirstBuild)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
