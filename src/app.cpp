// The frame work of the application record: start-up, the per-frame steps, shutdown, and the
// small services many panels call (notice, settings save, settings modal, URL bar, UI scale).
#include "app.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "gl_renderer.h"
#include "i18n.h"
#include "libs/imgui/imgui_input.h"
#include "libs/imgui/imgui_layer.h"
#include "theme.h"
#include "ui_modals.h"
#include "window.h"
#include "ytdlp_ops.h"

namespace vantle {

std::atomic<App*> g_app{nullptr};

namespace {

uint32_t _thumb_create_texture(void*, const uint8_t* rgba, int32_t width, int32_t height) {
    return gl_texture_create_rgba(rgba, width, height);
}

void _thumb_delete_texture(void*, uint32_t texture) { gl_texture_delete(texture); }

void _apply_command_line(App& app, const App_Command_Line& cl) {
    app.demo_mode = cl.demo_mode;
    app.screenshot_mode = cl.screenshot_mode;
    app.screenshot_settings = cl.screenshot_settings;
    app.screenshot_path = cl.screenshot_path;
    app.config.language = cl.language;
    if (app.demo_mode) _seed_demo_mode(app);
    if (app.screenshot_mode) _start_screenshot_clock(app);
}

}  // namespace

int64_t app_now_ns() { return ytdlp_now_ns(); }

void app_set_notice(App& app, std::string_view text, Notice_Kind kind) {
    app.notice.assign(text);
    app.notice_kind = kind;
    app.notice_time = app_now_ns();
}

void app_save_config(App& app) {
    if (app.demo_mode || app.screenshot_mode || app.config_path.empty()) return;
    config_save(app.config, app.config_path);
}

void _copy_to_buffer(char* buffer, size_t size, std::string_view text) {
    if (!buffer || size == 0) return;
    const size_t n = std::min(text.size(), size - 1);
    if (n) std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

void _open_settings(App& app, Settings_Tab tab) {
    _copy_to_buffer(app.settings_output_dir, app.config.output_dir);
    _copy_to_buffer(app.settings_output_template, app.config.output_template);
    _settings_options_load(app);
    app.settings_tab = tab;
    app.settings_tab_pending = true;
    app.settings_open = true;
}

void _set_url_input(App& app, std::string_view text) {
    // An active field keeps its own copy of the text; release it so the bar shows ours.
    if (app.url_input_id != 0) imgui_release_text_field(app.url_input_id);
    app.url_input.assign(_ytdlp_trim(text));
}

void _clear_url_input(App& app) { _set_url_input(app, ""); }

std::string_view _url_input_trimmed(const App& app) {
    return _ytdlp_trim(app.url_input);
}

void _focus_url_bar(App& app) {
    app.url_focus_pending = true;
    // The bar is focused when the next frame draws it and takes keys a frame after that; what
    // arrives in between waits instead of going to the control that had the keyboard or mouse.
    imgui_input_hold_for_focus();
}

void _inspect_url_input(App& app) {
    const std::string text(_url_input_trimmed(app));
    if (text.empty()) {
        _focus_url_bar(app);
        return;
    }
    ytdlp_start_inspect(app.downloader, app.engine, app.config, &app.thumbnails, text, false);
}

void _app_start_engine_job(App& app, Engine_Job_Kind kind, bool install_ytdlp, bool install_ffmpeg,
                           bool install_deno) {
    if (app.start_engine_job_override) app.start_engine_job_override(kind, install_ytdlp, install_ffmpeg);
    else _start_engine_job(app.engine, kind, install_ytdlp, install_ffmpeg, install_deno);
}

void _apply_user_scale(App& app, float user_scale) {
    // Hundredths keep repeated steps from drifting (1.0 + 0.1 + 0.1 stays 1.2 in the file).
    float v = std::round(user_scale * 100.0f) / 100.0f;
    app.config.user_scale = std::clamp(v, app_user_scale_min, app_user_scale_max);
    app.ui_scale = app.config.user_scale * app.display_scale;
    theme_apply_style(app.ui_scale);
    app.fonts_dirty = true;
    app_save_config(app);
}

void app_scale_step(App& app, float delta) { _apply_user_scale(app, app.config.user_scale + delta); }

void app_scale_reset(App& app) { _apply_user_scale(app, 1.0f); }

void _check_display_scale(App& app, float reported) {
    if (reported <= 0.2f || std::fabs(reported - app.display_scale) <= 0.01f) return;
    app.display_scale = reported;
    app.ui_scale = reported * app.config.user_scale;
    theme_apply_style(app.ui_scale);
    app.fonts_dirty = true;
}

void _take_open_failures(App& app) {
    for (const std::string& name : opener_take_failures(app.opener)) {
        char text[1024];
        std::snprintf(text, sizeof text, i18n_text(app.config.language, Notice_Open_Failed_Fmt), name.c_str());
        app_set_notice(app, text, Notice_Kind::Error);
    }
}

void _take_folder_result(App& app) {
    if (!app.folder_result_ready.exchange(false)) return;
    const int len = std::clamp(app.folder_result_len, 0, (int)app_folder_result_size - 1);
    const std::string text(_ytdlp_trim(std::string_view(app.folder_result_buf, (size_t)len)));
    if (!text.empty()) {
        if (app.folder_result_target == app_folder_target_save_row) {
            app.config.output_dir = text;
            _copy_to_buffer(app.settings_output_dir, text);
            app_save_config(app);
            app_set_notice(app, i18n_text(app.config.language, Notice_Folder_Updated), Notice_Kind::Success);
        } else if (app.folder_result_target == app_folder_target_settings) {
            _copy_to_buffer(app.settings_output_dir, text);
        } else if (app.folder_result_target == app_folder_target_link_file) {
            app_import_link_file(app, text);
        }
    }
    app.folder_result_target = 0;
}

void app_init(App& app, SDL_Window* window, const std::vector<std::string>& args) {
    app.window = window;
    app.console_autoscroll = true;
    _focus_url_bar(app);
    g_app.store(&app);

    app.display_scale = window_display_scale(window);
    app.config_path = config_path_default();
    app.config = config_load(app.config_path);
    if (app.config.output_template_ignored)
        app_set_notice(app, i18n_text(app.config.language, Notice_Template_Ignored), Notice_Kind::Warning);
    app.ui_scale = app.config.user_scale * app.display_scale;

    app.downloader.next_id = 1;
    // Decoded thumbnails become textures through the renderer, on this thread.
    app.thumbnails.gl.create_texture_rgba = _thumb_create_texture;
    app.thumbnails.gl.delete_texture = _thumb_delete_texture;

    const App_Command_Line cl = app_read_command_line(args, app.config.language);
    _apply_command_line(app, cl);
    _app_engines_start(app);
    if (app.screenshot_settings) _open_settings(app, cl.settings_tab);
    app_persist_start(app);
    app_restore_window(app, window);

    // Without a renderer (headless runs) the atlas is built but no texture is made of it.
    if (g_gl_renderer.program != 0) theme_load_fonts(app.ui_scale);
    else theme_build_font_atlas(app.ui_scale);
    theme_apply_style(app.ui_scale);
    app.fonts_dirty = false;

    app.clip_last_poll = app_now_ns();
    if (!app.demo_mode && !app.screenshot_mode && app.config.clipboard_watch) app_seed_clipboard_baseline(app);
}

void app_update(App& app, SDL_Window* window) {
    app.window = window;
    app.frame_index += 1;
    _count_screenshot_frame(app);
    _take_folder_result(app);
    _take_link_files(app);
    _take_open_failures(app);
    // The harness draws without a window: there is no display to follow then.
    if (window) _check_display_scale(app, window_display_scale(window));
    thumbnail_cache_pump_uploads(app.thumbnails);
    ytdlp_smooth_progress(app.downloader, ImGui::GetIO().DeltaTime);
    // Links handed over from another start are queued before the scheduler step, which then starts
    // them in this same frame.
    _take_instance_inbox(app);
    if (!app.demo_mode)
        ytdlp_pump_scheduler(app.downloader, app.engine, &app.thumbnails, app.config.max_concurrent,
                             app.config.cookie_browser, app.config.language);
    _app_engines_follow(app);
    app_persist_frame(app);
    app_notify_frame(app);
    _poll_clipboard_watcher(app);
    _handle_shortcuts(app);
    _render_main_layout(app);
    render_persist_modals(app, app.ui_scale);
    if (_screenshot_frame_due(app)) {
        app.screenshot_pending = true;
        app.quit_requested = true;
    }
}

bool app_idle_checks(App& app) {
    const int64_t notice_before = app.notice_time;
    const std::string url_before(_url_input_trimmed(app));
    _poll_clipboard_watcher(app);
    _take_instance_inbox(app);
    return app.notice_time != notice_before || _url_input_trimmed(app) != url_before;
}

void app_shutdown(App& app) {
    g_app.store(nullptr);
    app.folder_result_ready.store(false);
    _folder_chooser_shutdown(app);
    app_link_files_stop(app);
    app_remember_window(app, app.window);
    app_save_config(app);
    // The database stops first: the downloader's shutdown stops every run, which is not to be kept.
    app_persist_stop(app, true);
    app_notify_stop(app);
    opener_shutdown(app.opener);
    ytdlp_shutdown(app.downloader);
    engine_shutdown(app.engine);
    thumbnail_cache_shutdown(app.thumbnails);
    config_destroy(app.config);
    theme_shutdown();
    app.config_path.clear();
    app.staging_seen_url.clear();
    app.notice.clear();
    app.clip_last_text.clear();
    app.screenshot_path.clear();
}

}  // namespace vantle
