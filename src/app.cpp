// The application record's life: app_init, the frame work of app_update, app_shutdown, the single
// settings save, and the root window every panel is drawn into.
#include "app.h"

#include <cstring>

#include "imgui.h"
#include "window.h"

namespace vantle {

std::atomic<App*> g_app{nullptr};

namespace {

constexpr int _screenshot_frame = 6;

void _apply_command_line(App& app, const App_Command_Line& cl) {
    app.demo_mode = cl.demo_mode;
    app.screenshot_mode = cl.screenshot_mode;
    app.screenshot_settings = cl.screenshot_settings;
    app.screenshot_path = cl.screenshot_path;
    app.config.language = cl.language;
}

void _check_display_scale(App& app) {
    float scale = window_display_scale(app.window);
    if (scale <= 0.2f) return;
    float diff = scale - app.display_scale;
    if (diff < 0) diff = -diff;
    if (diff <= 0.01f) return;
    app.display_scale = scale;
    app.ui_scale = scale * app.config.user_scale;
    app.fonts_dirty = true;
}

void _render_root_window(App& app) {
    (void)app;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->WorkPos);
    ImGui::SetNextWindowSize(viewport->WorkSize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0.055f, 0.063f, 0.082f, 1.0f));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                   ImGuiWindowFlags_NoNavFocus;
    ImGui::Begin("##VantleRoot", nullptr, flags);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
    ImGui::End();
}

}  // namespace

void _copy_to_buffer(char* buffer, size_t size, const std::string& text) {
    if (size == 0) return;
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

void _open_settings(App& app, Settings_Tab tab) {
    _copy_to_buffer(app.settings_output_dir, app.config.output_dir);
    _copy_to_buffer(app.settings_output_template, app.config.output_template);
    app.settings_tab = tab;
    app.settings_tab_pending = true;
    app.settings_open = true;
}

void app_save_config(App& app) {
    if (app.demo_mode || app.screenshot_mode || app.config_path.empty()) return;
    config_save(app.config, app.config_path);
}

void app_init(App& app, SDL_Window* window, const std::vector<std::string>& args) {
    app.window = window;
    g_app.store(&app);
    app.display_scale = window_sanitize_scale(window_display_scale(window));
    app.config_path = config_path_default();
    app.config = config_load(app.config_path);
    app.ui_scale = app.config.user_scale * app.display_scale;
    const App_Command_Line cl = app_read_command_line(args, app.config.language);
    _apply_command_line(app, cl);
    if (app.screenshot_settings) _open_settings(app, cl.settings_tab);
    app.fonts_dirty = false;
}

void app_update(App& app, SDL_Window* window) {
    app.window = window;
    app.frame_index += 1;
    _check_display_scale(app);
    _render_root_window(app);
    if (app.screenshot_mode && app.frame_index == _screenshot_frame) {
        app.screenshot_pending = true;
        app.quit_requested = true;
    }
}

void app_shutdown(App& app) {
    g_app.store(nullptr);
    app_save_config(app);
    config_destroy(app.config);
    std::string().swap(app.config_path);
    std::string().swap(app.screenshot_path);
}

}  // namespace vantle
