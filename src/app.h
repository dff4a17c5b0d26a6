// The application record (every piece of long-lived state), the procedures through which the
// frame loop drives it, the small shared services the panels call on it, and the command line.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "config.h"
#include "db.h"
#include "engine.h"
#include "instance.h"
#include "notify.h"
#include "opener.h"
#include "platform_win.h"
#include "process_win.h"
#include "thumbnail.h"
#include "ytdlp.h"

struct ImFont;
struct SDL_Window;

namespace vantle {

// Unscoped so both Engines and Settings_Tab::Engines read well at call sites.
enum Settings_Tab : int { General = 0, Downloads = 1, Engines = 2, Advanced = 3 };

// What a status-bar notice reports: shown by its colour and icon.
enum class Notice_Kind : int { Info = 0, Success = 1, Warning = 2, Error = 3 };

inline constexpr size_t app_trim_text_size = 32;
inline constexpr size_t app_playlist_filter_size = 128;
inline constexpr size_t app_settings_output_dir_size = 512;
inline constexpr size_t app_settings_output_template_size = 256;
inline constexpr size_t app_folder_result_size = 1024;

inline constexpr int app_folder_target_save_row = 1;
inline constexpr int app_folder_target_settings = 2;
inline constexpr int app_folder_target_link_file = 3;  // the chooser picks a link file, not a folder

inline constexpr int64_t app_notice_duration_ns = 4'000'000'000;
inline constexpr int64_t app_clipboard_poll_ns = 500'000'000;
// A text field's caret blinks this long after the last input, then stays lit (the loop idles).
inline constexpr int64_t app_caret_blink_ns = 10'000'000'000;
// A caret frame lands this much after the blink's turn, so the turn has surely passed.
inline constexpr int64_t app_caret_turn_slack_ns = 5'000'000;

inline constexpr int app_screenshot_frame = 6;
inline constexpr int64_t app_screenshot_probe_wait_ns = 10'000'000'000;

inline constexpr float app_user_scale_min = 0.75f;
inline constexpr float app_user_scale_max = 2.0f;

// The folder chooser that stands in for a system folder dialog: a chooser program (Linux) or the
// system picker (Windows) on its own thread. Its answer reaches the App only through
// _on_folder_dialog_result, like a dialog callback from any thread would.
struct Folder_Chooser {
    std::mutex lock;            // guards process, process_active, cancel
    Tracked_Process process;    // the chooser child while it runs (Linux)
    bool process_active = false;
    bool cancel = false;
    std::thread thread;         // joinable while a chooser was started and not yet joined
    std::atomic<bool> finished{false};
    std::atomic<uint32_t> native_thread_id{0};  // the picker thread (Windows), for closing it at shutdown
};

// The settings modal's text fields for the download options, filled when the modal opens and
// checked and stored on Save (ui_modals_options.cpp).
struct Settings_Option_Fields {
    char rate_limit[32] = {};
    char proxy[256] = {};
    char sleep_requests[16] = {};
    char sleep_interval[16] = {};
    char retries[16] = {};
    char cookie_profile[128] = {};
    char cookies_file[512] = {};
    char sub_langs[128] = {};
    char extra_args[1024] = {};
};

// Links handed over by a later start (or given on the command line), waiting for the next frame.
struct Instance_Inbox {
    std::mutex lock;  // guards links and raise; the listener thread writes, the UI thread takes
    std::vector<std::string> links;
    bool raise = false;
};

// Link files are read and parsed on a thread of their own (app_links.cpp), so a large or slow file
// never stalls a frame; the frame takes what was read.
struct Link_File_Read {
    std::string path;
    Platform_Read status = Platform_Read::Ok;
    std::vector<std::string> links;
};
struct Link_File_Reader {
    std::mutex lock;  // guards paths, done and stopping
    std::condition_variable wake;
    std::deque<std::string> paths;  // waiting to be read
    std::deque<Link_File_Read> done;
    bool stopping = false;
    std::thread thread;  // started with the first import, joined by app_link_files_stop
};

// Desktop notifications (app_notify.cpp): the statuses seen at the last frame, and what ended in
// the current run of the queue (from its first active item to none left).
struct Notify_Watch {
    Notifier* notifier = nullptr;  // made with the first notification to send
    std::string bus_address;       // empty: the session bus; tests name a private one
    int focused_override = -1;     // tests: 1 focused, 0 not; -1 asks the window
    bool primed = false;           // the queue restored at start-up notifies nothing
    std::unordered_map<int64_t, Item_Status> seen;
    int run_completed = 0;
    int run_failed = 0;
    std::string run_folder;  // the folder of the run's last completed file
};

struct App {
    SDL_Window* window = nullptr;
    Config config;
    std::string config_path;
    Engine engine;
    Downloader downloader;
    Opener opener;
    Thumbnail_Cache thumbnails;
    float display_scale = 1.0f;
    float ui_scale = 1.0f;
    bool fonts_dirty = false;
    std::string url_input;  // the URL bar; it grows with its text, so long links stay whole
    bool url_focus_pending = false;
    bool trim_enabled = false;
    char trim_from[app_trim_text_size] = {};
    char trim_to[app_trim_text_size] = {};
    std::string staging_seen_url;
    int64_t staging_seen_generation = 0;
    char playlist_filter[app_playlist_filter_size] = {};
    char settings_output_dir[app_settings_output_dir_size] = {};
    char settings_output_template[app_settings_output_template_size] = {};
    Settings_Option_Fields settings_options;
    int queue_filter = 0;  // 0 All, 1 Active, 2 Completed, 3 Failed
    // The settings' scale slider while held: the value it shows, applied on release.
    bool scale_slider_held = false;
    float scale_slider_value = 1.0f;
    // Up / Down on a card's action: the card it was pressed on and the direction, then the card
    // and action slot to focus when next drawn.
    int64_t queue_nav_from = 0;
    int queue_nav_step = 0;
    int64_t queue_nav_row = 0;
    int queue_nav_slot = 0;
    bool settings_open = false;
    Settings_Tab settings_tab = Settings_Tab::General;
    bool settings_tab_pending = false;
    int64_t log_item_id = 0;
    bool console_autoscroll = false;
    int64_t console_seen_lines = 0;
    int64_t console_seen_appended = 0;  // Downloader::console_appended as last drawn
    bool console_had_hscroll = false;
    std::string notice;
    Notice_Kind notice_kind = Notice_Kind::Info;
    int64_t notice_time = 0;  // wall clock, ns
    // Written by Browse on the UI thread, read by the chooser thread when it answers.
    std::atomic<int> folder_dialog_target{0};
    int folder_result_target = 0;
    std::atomic<bool> folder_result_ready{false};
    char folder_result_buf[app_folder_result_size] = {};
    int folder_result_len = 0;
    // Links waiting for the "Add N links?" confirmation; empty when none is asked.
    std::vector<std::string> pending_links;
    Link_File_Reader link_files;
    Instance_Inbox instance_inbox;
    int64_t clip_last_poll = 0;  // wall clock, ns
    std::string clip_last_text;
    bool demo_mode = false;
    bool screenshot_mode = false;
    bool screenshot_settings = false;
    std::string screenshot_path;
    int64_t frame_index = 0;
    bool screenshot_pending = false;
    bool quit_requested = false;
    // Screenshot runs: frames counted since the first tool probe ended (or the wait for it ran out),
    // and the wall-clock time (ns) at which that wait runs out.
    int64_t screenshot_frames = 0;
    int64_t screenshot_wait_deadline = 0;

    // Shell machinery beyond the record's own fields.
    uint32_t url_input_id = 0;  // ImGui id of the URL bar, recorded when it is drawn
    Folder_Chooser folder_chooser;
    // Tests set this to see which engine jobs the banner asks for without running them.
    std::function<void(Engine_Job_Kind, bool, bool)> start_engine_job_override;
    bool engine_latest_taken = false;  // the start-up check's answer is in the settings

    // Persistence (app_persist.cpp): the database, the quit question, the History view and the
    // "already downloaded" question.
    Db db;
    bool db_ready = false;
    // The start-up open of vantle.db, on a thread while the window is made (app_persist_begin).
    std::thread db_opening;
    Db_Open_Report db_open_report;
    bool quit_confirm_open = false;
    bool quit_confirmed = false;  // the user chose to quit with work pending
    bool history_open = false;
    bool history_clear_confirm = false;
    char history_search[app_playlist_filter_size] = {};
    std::string history_rows_search;
    int64_t history_rows_serial = -1;
    std::vector<Db_History_Row> history_rows;  // what the view shows, newest first
    bool already_open = false;
    Db_History_Row already_row;
    std::string already_pending_url;  // quick add: the address that waits for the answer
    std::string staging_history_checked;  // the preview address last looked up in the history

    Notify_Watch notify;
};

// The one App, set by app_init and cleared by app_shutdown, so a late folder answer can tell
// whether the application it was asked for still lives.
extern std::atomic<App*> g_app;

// ---- Frame work (app.cpp) ---------------------------------------------------------------------
// args: the process arguments, the program path first.
void app_init(App& app, SDL_Window* window, const std::vector<std::string>& args);
void app_update(App& app, SDL_Window* window);
void app_shutdown(App& app);
// Between frames, when the loop wakes on its own: the timed checks that need no frame (the
// clipboard watch). True when one changed what is shown, so a frame is due.
bool app_idle_checks(App& app);

// The status bar shows the notice for a few seconds, its kind by colour and icon.
void app_set_notice(App& app, std::string_view text, Notice_Kind kind = Notice_Kind::Info);
void app_save_config(App& app);
void _open_settings(App& app, Settings_Tab tab);
void _copy_to_buffer(char* buffer, size_t size, std::string_view text);
template <size_t N>
void _copy_to_buffer(char (&buffer)[N], std::string_view text) {
    _copy_to_buffer(buffer, N, text);
}
// Writes into url_input from code: the bar is released first so it shows the new text.
void _set_url_input(App& app, std::string_view text);
void _clear_url_input(App& app);
// url_input, trimmed.
std::string_view _url_input_trimmed(const App& app);
void _inspect_url_input(App& app);
// The URL bar takes the keyboard in the next frame; input waits until it holds it.
void _focus_url_bar(App& app);
// Engines (app_engines.cpp): the channel and the daily latest-release check at start, taking
// its answer into the settings, and the set of tools an Install press asks for.
void _app_engines_start(App& app);
void _app_engines_follow(App& app);
void _app_install_missing_engines(App& app, const Engine_Snapshot& snap);
// The banner's way to _start_engine_job (through start_engine_job_override when set).
void _app_start_engine_job(App& app, Engine_Job_Kind kind, bool install_ytdlp, bool install_ffmpeg,
                           bool install_deno = false);

// Display-scale check of the frame: a change above 0.01 restyles and marks the fonts.
void _check_display_scale(App& app, float reported_scale);
// UI scale steps: +0.1, -0.1, or a reset to 1.0; clamped, restyled, fonts marked, saved.
void app_scale_step(App& app, float delta);
void app_scale_reset(App& app);
void _apply_user_scale(App& app, float user_scale);
// Consumes a folder-dialog answer if one waits (frame work step 2).
void _take_folder_result(App& app);
// A notice for each Open, Play or Reveal that could not start anything (the reaper reports them).
void _take_open_failures(App& app);
int64_t app_now_ns();

// ---- Persistence (app_persist.cpp, ui_modals_history.cpp) --------------------------------------
// Start-up, before the window exists: opens vantle.db beside the settings file on a thread of its
// own, so that its disk work is done while the window and its GL context are made (not in
// demonstration or screenshot runs, which keep nothing).
void app_persist_begin(App& app, const std::vector<std::string>& args);
// Takes that open (or opens the file now when none was begun) and restores the queue; a broken
// file or the restore guard leaves a notice.
void app_persist_start(App& app);
// A start that ends before app_init: waits for the open and closes the file again.
void app_persist_abandon(App& app);
// Frame work: pokes the writer and looks the preview's address up in the history.
void app_persist_frame(App& app);
// Before the downloader shuts down: commits what is pending and stops writing. clean: a normal quit.
void app_persist_stop(App& app, bool clean);
// Running or queued items that a quit would interrupt.
int app_pending_work(App& app);
// The window manager or the user asks to quit: true when the loop may end now; otherwise the
// question opens and quit_requested follows its answer.
bool app_close_requested(App& app);
// The window's place and size into the settings (at quit), and the saved ones onto a new window.
void app_remember_window(App& app, SDL_Window* window);
void app_restore_window(App& app, SDL_Window* window);
// Quick add's check: true when the address is in the history with its file present (the question
// opens and the add waits for its answer).
bool app_already_downloaded_question(App& app, std::string_view url);
void app_open_history(App& app);
void render_persist_modals(App& app, float s);

// ---- Clipboard (app_clipboard.cpp) ------------------------------------------------------------
void app_paste_from_clipboard(App& app);
void _poll_clipboard_watcher(App& app);
// The watch looks at the clipboard in this run (the setting is on; not a demo or screenshot run).
bool app_clipboard_watch_active(const App& app);
void app_seed_clipboard_baseline(App& app);

// ---- Link lists (app_links.cpp) ---------------------------------------------------------------
// Text holding two or more links asks for the confirmation (true); otherwise nothing happens.
bool app_offer_link_text(App& app, std::string_view text);
// Reads a .txt/.csv link file and asks for the confirmation; a file without links says so.
void app_import_link_file(App& app, const std::string& path);
// The frame takes the link files read since the last frame: their links wait for the
// confirmation, or a notice says why there are none.
void _take_link_files(App& app);
void app_link_files_stop(App& app);
// "Import links…": the chooser in file mode; its answer arrives as app_folder_target_link_file.
void app_open_link_file_dialog(App& app);
// Queues every pending link with the current settings and preset; returns how many were added.
int64_t app_confirm_pending_links(App& app);
void app_cancel_pending_links(App& app);
// Window drops: text (a dragged link or several) and files (link files, or an address as a file).
void app_handle_drop_text(App& app, std::string_view text);
void app_handle_drop_file(App& app, const std::string& path);

// ---- Error hints (app_hints.cpp) ---------------------------------------------------------------
// Runs a hint's action for a failed item (item_id > 0) or the failed preview (item_id 0).
void app_run_hint_action(App& app, Hint_Action action, int64_t item_id);

// ---- Desktop notifications (app_notify.cpp) ----------------------------------------------------
// Each frame: a download that completed or failed since the last frame, and the end of a run of
// several, become notifications as the setting and the window's focus allow.
void app_notify_frame(App& app);
void app_notify_stop(App& app);

// ---- Single instance (app_instance.cpp) ---------------------------------------------------------
// Before the window: claims the endpoint of this settings folder, or hands the command line's links
// to the program holding it (Handed_Over: end at once). Demonstration and screenshot runs skip it.
Instance_Claim app_instance_claim(Instance_Server& server, const std::vector<std::string>& args);
// After app_init: serves the claimed endpoint and queues the command line's links.
void app_instance_start(App& app, Instance_Server& server, const std::vector<std::string>& args);
// Frame step: raises the window when asked and queues the links that arrived.
void _take_instance_inbox(App& app);

// ---- Quick add (app_quick_add.cpp) ------------------------------------------------------------
void ytdlp_quick_add(App& app);

// ---- Keyboard shortcuts (app_shortcuts.cpp) --------------------------------------------------
void _handle_shortcuts(App& app);

// ---- Layout (app_layout.cpp, app_layout_deck.cpp, app_status_bar.cpp) -------------------------
void _render_main_layout(App& app);
void _render_header_bar(App& app, float s);
void _render_engine_banner(App& app, float deck_width, float s);
void _render_input_deck(App& app, float deck_width, float s);
float _engine_banner_height(App& app, float s);  // 0 while no banner shows
float _input_deck_height(App& app, float deck_width, float s);  // taller when the preset row wraps
void _render_bottom_status_bar(App& app);

// How the workspace body shares its height. What it must always show: the queue's tab row with one
// whole card and the console's header. The preview gives way first (it scrolls inside itself, down
// to a minimum), then the open console's lines, and last the whole top (banner, deck, preview)
// scrolls as one region. Sizes in pixels at the current scale.
struct Workspace_Needs {
    float body_h = 0;     // the body's height, its padding included
    float banner_h = 0;   // 0 when no banner shows
    float deck_h = 0;
    float preview_h = 0;  // the preview card's own height, 0 when idle
    float queue_min = 0;  // the queue's tab row and one whole card
    bool console_open = false;
};
struct Workspace_Plan {
    float pad_y = 0, gap = 0;  // the body's vertical padding and the space between panels
    float top_h = 0;           // banner, deck and preview viewport together, gaps included
    bool top_scrolls = false;  // the top does not fit: it scrolls as one region
    float preview_h = 0;       // the preview viewport; below preview_natural it scrolls
    float queue_h = 0;
    float console_h = 0;  // the drawer's card: header plus the lines that fit
};
Workspace_Plan _plan_workspace(const Workspace_Needs& needs, float s);
// Width of a text in a font (the current one when null); a "##" suffix is not measured.
float _layout_text_width(ImFont* font, const char* text);

// Status-bar counts, taken under the downloader lock in one pass.
struct Status_Counts {
    int queued = 0;
    int active = 0;
    int merging = 0;
    int done = 0;
    int failed = 0;
    double speed = 0.0;
    bool paused = false;
};
Status_Counts _status_counts(Downloader& d);
struct Status_Dot {
    uint32_t colour = 0;  // packed 0xAABBGGRR
    bool halo = false;
};
Status_Dot _status_dot(const Status_Counts& c);
std::string _status_text(const Status_Counts& c, App_Language language);
bool _notice_visible(const App& app, int64_t now_ns);


// ---- Folder dialog (app_folder_dialog*.cpp) ---------------------------------------------------
// Opens the folder chooser for a target (1 save-to row, 2 settings modal).
void app_open_folder_dialog(App& app, int target);
// The dialog callback: any thread, any time. filelist is a null-terminated list of paths.
void _on_folder_dialog_result(void* userdata, const char* const* filelist, int filter);
// OS twins: start the chooser (false when the system has none) and stop it at shutdown.
bool _folder_chooser_start(App& app, const std::string& start_dir);
void _folder_chooser_shutdown(App& app);
// Linux: the last line of a chooser's output that names an existing absolute folder (or, with
// want_file, an existing regular file), or "".
std::string _folder_chooser_pick_answer(std::string_view output, bool want_file = false);

// ---- Demonstration and screenshot runs (app_demo.cpp) -----------------------------------------
// Demo data, demo thumbnails and the URL bar showing the preview's address without focus.
void _seed_demo_mode(App& app);
// Called when the command line selects a screenshot run: starts the wait for the first probe.
void _start_screenshot_clock(App& app);
// Frame work step 1: counts the frame unless the first tool probe is still running.
void _count_screenshot_frame(App& app);
// The counted sixth frame of a screenshot run: write it and end.
bool _screenshot_frame_due(const App& app);

// ---- Command line (app_cmdline.cpp) ------------------------------------------------------------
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
