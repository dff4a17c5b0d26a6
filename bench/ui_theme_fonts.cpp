// Font atlas build time at effective scales 1.0 and 2.0 (the four roles with merged Korean faces)
// by thread count and against the UI library's builder, reading a saved atlas, and the first
// glyph-list build. Counters report the atlas size and the glyph count.
#include <benchmark/benchmark.h>
#include <imgui_internal.h>
#include <stdlib.h>

#include <filesystem>

#include "theme.h"

namespace {

using namespace vantle;

// A fresh build (font lookup, mapping, measuring, packing, rasterising) by the theme's builder
// with THREADS threads (0: its default, one per core up to 8), or with the UI library's own builder
// (threads -1) for comparison.
void BM_FontAtlasBuild(benchmark::State& state) {
    const float scale = state.range(0) / 100.0f;
    const int threads = int(state.range(1));
    _ensure_korean_glyph_ranges();
    const Theme_Font_Sources src = theme_find_font_sources();
    theme_font_builder_threads = threads > 0 ? unsigned(threads) : 0;
    const ImFontBuilderIO* builder = threads < 0 ? ImFontAtlasGetBuilderForStbTruetype() : theme_font_builder();
    Theme_Font_Build_Info info;
    for (auto _ : state) {
        Theme_Font_Build b = _theme_font_build_fresh(scale, src, builder);
        info = b.info;
        theme_font_build_free(b);
    }
    theme_font_builder_threads = 0;
    state.counters["atlas_w"] = info.tex_width;
    state.counters["atlas_h"] = info.tex_height;
    state.counters["glyphs"] = info.glyph_count;
    state.counters["ranges"] = (double)theme_glyph_ranges.size();
}
BENCHMARK(BM_FontAtlasBuild)
    ->ArgNames({"scale", "threads"})
    ->ArgsProduct({{100, 200}, {-1, 1, 2, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A new temporary folder (from the mkdtemp template) whose atlas cache holds the atlas of `scale`;
// null, with the benchmark skipped, when no folder could be made.
const char* _filled_cache(char* dir_template, float scale, benchmark::State& state) {
    const char* dir = mkdtemp(dir_template);
    if (!dir) {
        state.SkipWithError("no temporary folder");
        return nullptr;
    }
    Theme_Font_Build first = theme_font_build(scale, dir);
    theme_font_build_free(first);
    return dir;
}

// A start-up or scale change that finds its atlas saved: the font lookup, the file read and the
// glyph tables rebuilt, without rasterising.
void BM_FontAtlasFromCache(benchmark::State& state) {
    const float scale = state.range(0) / 100.0f;
    char dir_template[] = "/tmp/vantle-bench-atlas-XXXXXX";
    const char* dir = _filled_cache(dir_template, scale, state);
    if (!dir) return;
    bool hit = true;
    for (auto _ : state) {
        Theme_Font_Build b = theme_font_build(scale, dir);
        hit = hit && b.from_cache;
        theme_font_build_free(b);
    }
    state.counters["from_cache"] = hit ? 1 : 0;
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FontAtlasFromCache)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)
    ->ReportAggregatesOnly(true);

// What a scale change costs the UI thread once the font thread has read the saved atlas: making
// the atlas from those bytes (the texture upload comes on top).
void BM_FontAtlasFromSavedBytes(benchmark::State& state) {
    const float scale = state.range(0) / 100.0f;
    char dir_template[] = "/tmp/vantle-bench-atlas-XXXXXX";
    const char* dir = _filled_cache(dir_template, scale, state);
    if (!dir) return;
    Theme_Font_Saved saved;
    if (!theme_font_read_saved(scale, dir, saved)) state.SkipWithError("nothing saved");
    for (auto _ : state) {
        Theme_Font_Build b = theme_font_from_saved(saved);
        benchmark::DoNotOptimize(b.atlas);
        theme_font_build_free(b);
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FontAtlasFromSavedBytes)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)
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
