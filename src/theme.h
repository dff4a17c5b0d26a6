// The window's look: the four fonts (each with Korean glyphs merged in), the glyph list they are
// built from, the style sizes and the dark palette with its red accent. UI thread only.
#pragma once
#include <imgui.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vantle {

// Font handles of the current atlas; null before the first build. A handle read before a rebuild
// must not be used after it. Panels that push one test it first and keep the current font when null.
extern ImFont* theme_font_regular;
extern ImFont* theme_font_bold;
// The window padding theme_apply_style set; tooltips take it wherever they open (the header and
// status strips draw with none of their own).
extern ImVec2 theme_window_padding;
extern ImFont* theme_font_title;
extern ImFont* theme_font_mono;

// Pairs of inclusive code-point ranges, ascending, then a single 0. Built once, kept until
// theme_shutdown, because every font built from it keeps a pointer to it.
extern std::vector<ImWchar> theme_glyph_ranges;

// Makes the atlas for this effective scale the UI's (the font thread's build when it was for this
// scale, else from the atlas cache or built here) and re-creates the font texture (one channel;
// the atlas's own pixels are freed). UI thread, GL context current, outside a frame.
void theme_load_fonts(float scale);
// Style sizes and palette for this effective scale; callable at any time on the UI thread.
void theme_apply_style(float scale);
void _ensure_korean_glyph_ranges();
void theme_shutdown();

// The atlas part of theme_load_fonts without the GL texture and without the atlas cache: builds a
// new atlas, makes it the UI's (regular font the default) and keeps its one-channel pixels. The
// headless harness and the benchmark use it.
void theme_build_font_atlas(float scale);

// ---- Palette colours the widgets and panels share ---------------------------------------------
inline const ImVec4 theme_col_accent = {1.0f, 0.231f, 0.306f, 1.0f};
inline const ImVec4 theme_col_accent_light = {1.0f, 0.329f, 0.396f, 1.0f};
inline const ImVec4 theme_col_window_bg = {0.055f, 0.063f, 0.082f, 1.0f};
inline const ImVec4 theme_col_text = {0.945f, 0.961f, 0.976f, 1.0f};
inline const ImVec4 theme_col_text_disabled = {0.392f, 0.455f, 0.545f, 1.0f};
// Text colours the panels share: secondary text, links and info, success, errors, warnings.
inline const ImVec4 theme_col_text_muted = {0.58f, 0.639f, 0.722f, 1.0f};
inline const ImVec4 theme_col_sky = {0.22f, 0.741f, 0.973f, 1.0f};
inline const ImVec4 theme_col_green = {0.204f, 0.827f, 0.6f, 1.0f};
inline const ImVec4 theme_col_error = {1.0f, 0.42f, 0.475f, 1.0f};
inline const ImVec4 theme_col_amber = {0.984f, 0.749f, 0.141f, 1.0f};
inline const ImVec4 theme_col_child_bg = {0.086f, 0.098f, 0.133f, 1.0f};
inline const ImVec4 theme_col_frame_bg = {0.114f, 0.129f, 0.176f, 1.0f};
inline const ImVec4 theme_col_border = {0.165f, 0.188f, 0.251f, 1.0f};
// The header, deck, status bar and console background; hovered frames; hovered borders.
inline const ImVec4 theme_col_header_bg = {0.071f, 0.082f, 0.114f, 1.0f};
inline const ImVec4 theme_col_frame_hover = {0.145f, 0.165f, 0.22f, 1.0f};
inline const ImVec4 theme_col_slate = {0.231f, 0.267f, 0.349f, 1.0f};
// Dark tints of the status colours, behind pills, badges and selected tabs.
inline const ImVec4 theme_col_tint_error = {0.22f, 0.078f, 0.106f, 1.0f};
inline const ImVec4 theme_col_tint_amber = {0.22f, 0.169f, 0.067f, 1.0f};
inline const ImVec4 theme_col_tint_sky = {0.082f, 0.188f, 0.255f, 1.0f};
inline const ImVec4 theme_col_tint_green = {0.075f, 0.196f, 0.165f, 1.0f};

// ---- Font files (platform twins: theme_fonts_posix.cpp, theme_fonts_win.cpp) ------------------
struct Theme_Font_Face {
    std::string path;  // empty: no such face on this system
    int index = 0;     // face inside a .ttc collection
};

struct Theme_Font_Sources {
    Theme_Font_Face regular, bold, mono;
    Theme_Font_Face korean, korean_bold;  // korean_bold empty: bold roles merge `korean`
    // Scale each Korean size by the em ratio of the two faces (the fixed sizes assume Segoe UI and
    // Malgun Gothic, whose em-per-line-height ratios agree; other pairs differ by a fifth).
    bool match_korean_em = false;
};

Theme_Font_Sources theme_find_font_sources();
// A font file mapped read-only: a build touches only the tables and glyphs it needs of a 20 MB
// collection, and nothing is copied. Empty when the file cannot be mapped (missing, empty, over
// the size limit). The bytes stay valid until unmapped.
struct Theme_Font_File {
    const unsigned char* data = nullptr;
    size_t size = 0;
};
bool _theme_font_file_map(const std::string& path, size_t max_size, Theme_Font_File& out);
void _theme_font_file_unmap(Theme_Font_File& file);
// Releases what the font lookup holds (fontconfig's configuration and caches); the next lookup
// starts it again. Called by theme_shutdown.
void _theme_font_lookup_release();

// Converts one two-byte code of code page 949 to UTF-16; returns the number of units written to
// `out` (at most 4), or -1 when the code does not convert.
int _theme_cp949_to_utf16(unsigned char lead, unsigned char trail, char16_t out[4]);

// What the last build loaded, for tests and diagnostics: the file and pixel size per role
// (empty path: the role fell back), and the atlas's glyph count and texture size.
struct Theme_Font_Role_Info {
    std::string path;
    float size = 0;
    std::string korean_path;  // empty: no Korean face merged
    float korean_size = 0;
};

struct Theme_Font_Build_Info {
    Theme_Font_Role_Info regular, bold, title, mono;
    int glyph_count = 0;
    int tex_width = 0, tex_height = 0;
};

const Theme_Font_Build_Info& theme_font_build_info();

// ---- Font builds off the UI thread -----------------------------------------------------------
// A finished atlas not yet the UI's: the four role fonts in it and what was loaded.
struct Theme_Font_Build {
    ImFontAtlas* atlas = nullptr;  // owned until installed or freed
    ImFont* regular = nullptr;
    ImFont* bold = nullptr;
    ImFont* title = nullptr;
    ImFont* mono = nullptr;
    float scale = 0;
    bool from_cache = false;
    Theme_Font_Build_Info info;
};
// Any thread, but never while another thread creates or destroys the UI context: the atlas for
// this effective scale, read from cache_dir when a saved one matches the font files (their paths,
// sizes and times), the scale and the glyph list; otherwise built and saved there (no cache when
// cache_dir is empty). The one-channel pixels stay in the atlas for the upload.
Theme_Font_Build theme_font_build(float scale, const std::string& cache_dir);
// A saved atlas as read from the cache, not yet made into one: reading it needs no UI library.
struct Theme_Font_Saved {
    std::string key;
    std::string data;
    float scale = 0;
};
// Any thread: the saved atlas of this scale for the font files found now; false when there is none.
bool theme_font_read_saved(float scale, const std::string& cache_dir, Theme_Font_Saved& out);
// The atlas made from it (no atlas when the bytes are damaged); uses the UI library.
Theme_Font_Build theme_font_from_saved(const Theme_Font_Saved& saved);
// `vantle --build-font-atlas SCALE CACHE_DIR` (SCALE as a hexadecimal float): builds the atlas and
// saves it into the cache, in a process of its own. Returns the exit code, or -1 for other arguments.
int theme_font_build_command(const std::vector<std::string>& args);
// The program run for that (the window sets it to itself); empty: scale changes build on the UI thread.
extern std::string theme_font_builder_program;
// UI thread, outside a frame: the build becomes io.Fonts and the role fonts; the previous atlas is freed.
void theme_font_install(Theme_Font_Build& build);
void theme_font_build_free(Theme_Font_Build& build);
// The builder every theme atlas uses (ImFontAtlas::FontBuilderIO): the UI library's stb_truetype
// build with the glyphs measured and rasterised on several threads, which call only stb_truetype.
const ImFontBuilderIO* theme_font_builder();
// Threads a build uses, the calling one included; 0 (the default): one per core, at most 8.
extern unsigned theme_font_builder_threads;
// The build itself, without the cache, by the given atlas builder (tests compare it with the UI
// library's own).
Theme_Font_Build _theme_font_build_fresh(float scale, const Theme_Font_Sources& sources,
                                         const ImFontBuilderIO* builder = theme_font_builder());

// Where theme_load_fonts keeps built atlases; empty (tests, benchmarks) means no cache.
extern std::string theme_font_cache_dir;
// The UI's font build on its own thread, started before the UI context exists (start-up, so the
// fonts are built while the window opens) or on a scale change; the thread posts a wake when done.
// UI thread only. Starting waits for a build still running and drops it.
void theme_fonts_start(float scale, const std::string& cache_dir);
// True once the started build finished (or none was started).
bool theme_fonts_ready();
// Waits for the started build (needed before the UI context is created: the build allocates
// through the UI library, which counts allocations in its current context).
void theme_fonts_wait();
// Waits and frees what was built (a start-up that ends before the UI exists).
void theme_fonts_drop();
// Waits; when the build was for this scale it becomes the UI's fonts and true is returned. Either
// way nothing is left pending. Outside a frame.
bool theme_fonts_take(float scale);

}  // namespace vantle
