// The settings record, its defaults and the "vantle.ini" file: lenient reading, safe writing.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace vantle {

enum Quality_Preset : int {
    Best_1080p_MP4 = 0,
    Best_4K_Max = 1,
    Compact_720p = 2,
    Audio_MP3_320 = 3,
    Audio_Opus = 4,
    Custom_Format = 5,
};

// Every browser yt-dlp reads cookies from; the first five keep the numbers older files may hold.
enum class Cookie_Browser : int {
    None = 0,
    Chrome = 1,
    Edge = 2,
    Firefox = 3,
    Brave = 4,
    Chromium = 5,
    Opera = 6,
    Safari = 7,
    Vivaldi = 8,
    Whale = 9,
};
inline constexpr int config_cookie_browser_count = 10;

// When a finished download or queue shows a desktop notification.
enum class Notify_Mode : int { Always = 0, When_Unfocused = 1, Never = 2 };

enum App_Language : int { English = 0, Korean = 1 };

// How long finished downloads stay in the history.
enum class History_Keep : int { Forever = 0, Days_30 = 1, Off = 2 };

// A window coordinate the settings do not hold yet.
inline constexpr int config_window_unset = -2147483647 - 1;

// yt-dlp's output template when the settings name none.
inline constexpr const char* config_default_output_template = "%(title)s [%(id)s].%(ext)s";

// The download options beyond the file format's first fourteen keys. Empty texts and false flags
// keep yt-dlp's own behaviour: each is passed only when set.
struct Download_Options {
    std::string rate_limit;      // --limit-rate, e.g. "2M" or "500K"
    std::string proxy;           // --proxy URL
    std::string sleep_requests;  // --sleep-requests seconds
    std::string sleep_interval;  // --sleep-interval seconds (between playlist entries)
    std::string retries;         // --retries count or "infinite"
    bool force_ipv4 = false;     // --force-ipv4
    std::string cookie_profile;  // appended to the browser as "browser:profile"
    std::string cookies_file;    // --cookies FILE, in place of the browser
    std::string sub_langs;       // --sub-langs; empty: English (and Korean in Korean)
    bool auto_subs = false;      // --write-auto-subs with embedded subtitles
    bool most_compatible = false;  // video presets sort for H.264/AAC in MP4
    std::string extra_args;      // one line, split as a shell would, before the "--"
    Notify_Mode notify = Notify_Mode::When_Unfocused;

    bool operator==(const Download_Options&) const = default;
};

struct Config {
    std::string output_dir;
    std::string output_template;
    Quality_Preset default_preset = Best_1080p_MP4;
    bool match_source_format = false;
    int max_concurrent = 2;
    bool embed_thumbnail = true;
    bool embed_subtitles = false;
    bool sponsorblock_skip = false;
    bool clipboard_watch = false;
    Cookie_Browser cookie_browser = Cookie_Browser::None;
    float user_scale = 1.0f;
    bool show_console_drawer = false;
    App_Language language = English;
    Download_Options options;

    // Set by config_load when the file's output_template was refused (config_template_is_safe) and
    // the default is used instead; the window says so once. Never written to the file.
    bool output_template_ignored = false;

    // Engines: yt-dlp's release channel and the daily latest-release check.
    bool ytdlp_nightly = false;
    bool ytdlp_check_updates = true;
    std::string ytdlp_checked_on;  // YYYY-MM-DD of the last check that got an answer
    std::string ytdlp_latest;      // the tag that check learnt

    // Persistence: the window as it was at the last quit (unset until then) and the history's keep.
    int window_x = config_window_unset;
    int window_y = config_window_unset;
    int window_width = 0;
    int window_height = 0;
    bool window_maximized = false;
    History_Keep history_keep = History_Keep::Forever;
};

Config config_default();
void config_destroy(Config& cfg);
std::string config_path_default();
Config config_load(const std::string& path);
void config_save(const Config& cfg, const std::string& path);

// config_load with the older location given explicitly (config_load passes the program's folder).
Config config_load_from(const std::string& path, const std::string& older_path);
// The defaults with a settings file's text applied, as config_load reads a file.
Config config_from_text(std::string_view text);
// config_save with the temporary file's name chosen by the caller (tests block a name).
void _config_save_named(const Config& cfg, const std::string& path, const std::function<std::string()>& temp_name);
// The whole file text as config_save writes it.
std::string config_format(const Config& cfg);

// False for an output template that would write outside the download folder: an absolute one
// ("/x", "\\x", "C:x", "~/x") or one with a ".." component, also when a field's "|default" or
// "&replacement" text makes one. The empty template (meaning the default) is safe.
bool config_template_is_safe(std::string_view tpl);

// Enumerator names as written in the settings file ("Best_1080p_MP4", "Chrome", "Korean").
const char* config_preset_name(Quality_Preset preset);
const char* config_cookie_browser_name(Cookie_Browser browser);
const char* config_language_name(App_Language language);
const char* config_notify_name(Notify_Mode mode);
const char* config_history_keep_name(History_Keep keep);  // "forever", "30_days", "off"

}  // namespace vantle
