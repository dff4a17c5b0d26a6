// A scale change's fonts while frames go on: the font thread never uses the UI library (which
// counts its allocations in the UI context without a lock); the new scale's atlas is built by
// `vantle --build-font-atlas` in a process of its own when the cache has none, read back by the
// font thread, made on the UI thread and swapped in. Without a builder the UI thread builds it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "media_fixture.h"
#include "theme.h"

namespace {

using namespace vantle;

std::thread::id g_ui_thread;
std::atomic<int> g_off_thread_allocations{0};

void* _counting_alloc(size_t size, void*) {
    if (std::this_thread::get_id() != g_ui_thread) g_off_thread_allocations++;
    return std::malloc(size);
}

void _counting_free(void* p, void*) {
    if (p && std::this_thread::get_id() != g_ui_thread) g_off_thread_allocations++;
    std::free(p);
}

void _frame() {
    ImGui::NewFrame();
    ImGui::Begin("Queue");
    for (int i = 0; i < 40; ++i) ImGui::Text("Item %d: downloading %d%%", i, i * 2);
    ImGui::End();
    ImGui::Render();
}

// Frames until the started build is done; -1 when it never ends.
int _frames_while_building() {
    int frames = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (!theme_fonts_ready()) {
        if (std::chrono::steady_clock::now() > give_up) return -1;
        _frame();
        ++frames;
        // Paced like the window's loop, which waits for events between frames.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return frames;
}

size_t _atlas_files(const std::string& dir) {
    size_t n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) n += e.path().extension() == ".atlas";
    return n;
}

struct Ui_Context {
    ImGuiMemAllocFunc old_alloc = nullptr;
    ImGuiMemFreeFunc old_free = nullptr;
    void* old_data = nullptr;
    ImGuiContext* context = nullptr;
    Ui_Context() {
        g_ui_thread = std::this_thread::get_id();
        ImGui::GetAllocatorFunctions(&old_alloc, &old_free, &old_data);
        ImGui::SetAllocatorFunctions(_counting_alloc, _counting_free);
        context = ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::GetIO().DisplaySize = ImVec2(900, 700);
    }
    ~Ui_Context() {
        theme_fonts_drop();
        ImGui::DestroyContext(context);
        ImGui::SetAllocatorFunctions(old_alloc, old_free, old_data);
        theme_font_builder_program.clear();
    }
};

TEST(FontThread, ScaleChangeAtlasComesFromABuilderProcessAndTheCache) {
    test::Temp_Dir cache("font-thread");
    Ui_Context ui;
    theme_build_font_atlas(1.0f);  // the start-up's fonts, here on this thread
    const float size_at_one = theme_font_build_info().regular.size;
    _frame();
    theme_font_builder_program = std::string(VANTLE_BINARY_DIR) + "/vantle";
    g_off_thread_allocations = 0;

    // Nothing saved for 1.25 yet: the builder process makes it while frames go on.
    theme_fonts_start(1.25f, cache.path);
    EXPECT_GE(_frames_while_building(), 0);
    EXPECT_EQ(_atlas_files(cache.path), 1u);
    ASSERT_TRUE(theme_fonts_take(1.25f));
    EXPECT_FLOAT_EQ(theme_font_build_info().regular.size, size_at_one * 1.25f);
    const int glyphs = theme_font_build_info().glyph_count;
    _frame();  // the new atlas draws

    // Back to 1.0 and to 1.25 again: the saved atlas is read, no new file is made, same glyphs.
    for (float scale : {1.0f, 1.25f}) {
        theme_fonts_start(scale, cache.path);
        EXPECT_GE(_frames_while_building(), 0);
        ASSERT_TRUE(theme_fonts_take(scale));
    }
    EXPECT_EQ(_atlas_files(cache.path), 2u);
    EXPECT_EQ(theme_font_build_info().glyph_count, glyphs);
    EXPECT_EQ(g_off_thread_allocations.load(), 0);
}

TEST(FontThread, WithoutABuilderTheUiThreadBuildsAndAMovedScaleIsDropped) {
    test::Temp_Dir cache("font-thread");
    Ui_Context ui;
    theme_build_font_atlas(1.0f);
    const float size_at_one = theme_font_build_info().regular.size;
    g_off_thread_allocations = 0;

    theme_fonts_start(1.5f, cache.path);  // no builder program
    EXPECT_GE(_frames_while_building(), 0);
    EXPECT_FALSE(theme_fonts_take(2.0f));  // the scale moved on meanwhile: nothing is installed
    EXPECT_FLOAT_EQ(theme_font_build_info().regular.size, size_at_one);
    EXPECT_TRUE(theme_fonts_ready());

    theme_fonts_start(1.5f, cache.path);
    EXPECT_GE(_frames_while_building(), 0);
    ASSERT_TRUE(theme_fonts_take(1.5f));
    EXPECT_FLOAT_EQ(theme_font_build_info().regular.size, size_at_one * 1.5f);
    EXPECT_EQ(g_off_thread_allocations.load(), 0);
}

}  // namespace
