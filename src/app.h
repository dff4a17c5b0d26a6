// The application record and the three procedures the frame loop drives it with, plus the
// command-line reading of demonstration and screenshot runs.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "config.h"

struct SDL_Window;

namespace vantle {

enum Settings_Tab : int { General = 0, Downloads = 1, Engines = 2 };

// Fields keep the order of the full record; the module records and panel state join in between.
struct App {
    SDL_Window* window = nullptr;
    Config config;
    std::string config_path;

    float display_scale = 1.0f;
    float ui_scale = 1.0f;
    bool fonts_dirty = false;

    char settings_output_dir[512] = {};
    char settings_output_template[256] = {};

    bool settings_open = false;
    Settings_Tab settings_tab = General;
    bool settings_tab_pending = false;

    bool demo_mode = false;
    bool screenshot_mode = false;
    bool screenshot_settings = false;
    std::string screenshot_path;
    int frame_index = 0;
    bool screenshot_pending = false;
    bool quit_requested = false;
};

// The one App, published for callbacks that may outlive it (the folder dialog's).
extern std::atomic<App*> g_app;

// args: the process arguments, the program path first.
void app_init(App& app, SDL_Window* window, const std::vector<std::string>& args);
void app_update(App& app, SDL_Window* window);
void app_shutdown(App& app);
void app_save_config(App& app);

void _open_settings(App& app, Settings_Tab tab);
void _copy_to_buffer(char* buffer, size_t size, const std::string& text);
template <size_t N>
void _copy_to_buffer(char (&buffer)[N], const std::string& text) {
    _copy_to_buffer(buffer, N, text);
}

// What the command line selects. Switch names match exactly, values ignoring letter case.
struct App_Command_Line {
    bool demo_mode = false;
    bool screenshot_mode = false;
    bool screenshot_settings = false;
    std::string screenshot_path;
    App_Language language = English;  // the loaded setting unless "--lang" names another
    Settings_Tab settings_tab = Engines;
};

// args: the process arguments, the program path first.
App_Command_Line app_read_command_line(const std::vector<std::string>& args, App_Language language);

}  // namespace vantle
