// The settings record: defaults, the lenient "vantle.ini" reader with its older location beside
// the program, and the writer that replaces the file through a flushed temporary and a rename.
#include "config.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <ctime>
#include <random>
#include <string_view>

#include "platform_win.h"
#include "text.h"

namespace vantle {

namespace {

// The same name is used in the app data folder and beside the program; only the folder tells the
// two locations apart.
constexpr const char* _settings_file_name = "vantle.ini";

// Indexed by the enum's integer value, and a name's position is cast back to the enum on reading,
// so the order must follow the enum. Renaming an entry makes files that hold the old name fall
// back to the current value.
const char* const _preset_names[] = {"Best_1080p_MP4", "Best_4K_Max",   "Compact_720p",
                                     "Audio_MP3_320",  "Audio_Opus",    "Custom_Format"};
const char* const _cookie_browser_names[] = {"None",     "Chrome", "Edge",   "Firefox", "Brave",
                                             "Chromium", "Opera",  "Safari", "Vivaldi", "Whale"};
const char* const _notify_names[] = {"Always", "When_Unfocused", "Never"};
const char* const _language_names[] = {"English", "Korean"};
const char* const _history_keep_names[] = {"forever", "30_days", "off"};

// Plain comparisons do not depend on the locale, and bytes of UTF-8 text above 127 do not match.
bool _is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Returns a view into the caller's text, so it must not outlive that text.
std::string_view _trim(std::string_view s) {
    while (!s.empty() && _is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && _is_space(s.back())) s.remove_suffix(1);
    return s;
}

// Whole value, optional sign; a number too large for 64 bits saturates (it is clamped anyway).
bool _parse_int(std::string_view s, int64_t& out) {
    // The sign is taken off by hand because from_chars accepts no plus, and no minus for an
    // unsigned number.
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    // Requires a digit right after the sign, so "+-5" and a lone "-" are refused.
    if (s.empty() || s[0] < '0' || s[0] > '9') return false;
    uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
    if (end != s.data() + s.size()) return false;
    // On overflow from_chars still moves past all the digits, so the check above has already
    // refused trailing text. The smallest 64-bit number also comes here and gets its exact value.
    if (ec == std::errc::result_out_of_range || magnitude > uint64_t(INT64_MAX)) {
        out = negative ? INT64_MIN : INT64_MAX;
        return true;
    }
    if (ec != std::errc()) return false;
    out = negative ? -int64_t(magnitude) : int64_t(magnitude);
    return true;
}

// Decimal only and independent of the C locale's decimal point; infinities and NaN do not count.
bool _parse_float(std::string_view s, float& out) {
    // from_chars does not accept a leading plus.
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    double value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    // The end check refuses a partly read value: "1,5" stops at the comma and is not taken as 1.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) return false;
    out = float(value);
    return true;
}

// Anything else, an empty value or "on" included, keeps the current setting instead of turning it
// off.
bool _parse_bool(std::string_view value, bool current) {
    if (ascii_equals_ignore_case(value, "true") || ascii_equals_ignore_case(value, "yes") || value == "1") return true;
    if (ascii_equals_ignore_case(value, "false") || ascii_equals_ignore_case(value, "no") || value == "0") return false;
    return current;
}

// Enumerator name ignoring case, first match in declaration order, else an integer index.
template <size_t N>
bool _parse_enum(std::string_view value, const char* const (&names)[N], int& out) {
    for (size_t i = 0; i < N; i++) {
        if (ascii_equals_ignore_case(value, names[i])) {
            out = int(i);
            return true;
        }
    }
    // An index must lie within the table: for the three notify names "2" gives Never, while "3"
    // and "-1" fail and leave out as it was.
    int64_t number = 0;
    if (_parse_int(value, number) && number >= 0 && number < int64_t(N)) {
        out = int(number);
        return true;
    }
    return false;
}

// The index goes to a local int first, so a value that is not recognised leaves the current preset
// in place.
Quality_Preset _parse_preset(std::string_view value, Quality_Preset current) {
    int index = 0;
    return _parse_enum(value, _preset_names, index) ? Quality_Preset(index) : current;
}

Cookie_Browser _parse_cookie_browser(std::string_view value, Cookie_Browser current) {
    int index = 0;
    return _parse_enum(value, _cookie_browser_names, index) ? Cookie_Browser(index) : current;
}

App_Language _parse_language(std::string_view value, App_Language current) {
    if (ascii_equals_ignore_case(value, "English") || ascii_equals_ignore_case(value, "en")) return English;
    if (ascii_equals_ignore_case(value, "Korean") || ascii_equals_ignore_case(value, "ko")) return Korean;
    // These two spellings are compared byte for byte, without the case folding of the ASCII names
    // above.
    if (value == "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4" || value == "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 (Korean)") {
        return Korean;
    }
    int64_t number = 0;
    if (_parse_int(value, number) && (number == 0 || number == 1)) return App_Language(number);
    return current;
}

// Takes 64 bits so that the clamp comes before the narrowing: a saturated huge number becomes 4
// instead of wrapping to something arbitrary.
int _clamp_concurrent(int64_t value) { return int(value < 1 ? 1 : value > 4 ? 4 : value); }

// NaN would pass both comparisons unchanged; _parse_float has already refused it for values read
// from a file.
float _clamp_scale(float value) { return value < 0.75f ? 0.75f : value > 2.0f ? 2.0f : value; }

// Engine keys; a date or tag that is not plain digits and dots/dashes is dropped.
bool _plain_stamp(std::string_view value) {
    // An empty value is dropped too, so the empty line the writer makes for an unset stamp changes
    // nothing on reading.
    if (value.empty() || value.size() > 32) return false;
    for (char c : value)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-')) return false;
    return true;
}

void _apply_engine_setting(Config& cfg, std::string_view key, std::string_view value) {
    if (key == "ytdlp_channel") {
        // Two separate tests rather than an else: an unknown channel name keeps the current
        // choice.
        if (ascii_equals_ignore_case(value, "nightly")) cfg.ytdlp_nightly = true;
        if (ascii_equals_ignore_case(value, "stable")) cfg.ytdlp_nightly = false;
    } else if (key == "ytdlp_check_updates") {
        cfg.ytdlp_check_updates = _parse_bool(value, cfg.ytdlp_check_updates);
    } else if (key == "ytdlp_checked_on") {
        if (_plain_stamp(value)) cfg.ytdlp_checked_on.assign(value);
    } else if (key == "ytdlp_latest") {
        if (_plain_stamp(value)) cfg.ytdlp_latest.assign(value);
    }
}

void _format_engine_settings(const Config& cfg, std::string& text) {
    text += std::string("ytdlp_channel=") + (cfg.ytdlp_nightly ? "nightly" : "stable") + "\n";
    text += std::string("ytdlp_check_updates=") + (cfg.ytdlp_check_updates ? "true" : "false") + "\n";
    text += "ytdlp_checked_on=" + cfg.ytdlp_checked_on + "\n";
    text += "ytdlp_latest=" + cfg.ytdlp_latest + "\n";
}

// The download options' block; false when the key is not one of them.
bool _apply_option(Download_Options& o, std::string_view key, std::string_view value) {
    // Maps the text options to their member, so they share one assignment; null sends the key on
    // to the typed options below.
    std::string* text = key == "rate_limit"       ? &o.rate_limit
                        : key == "proxy"          ? &o.proxy
                        : key == "sleep_requests" ? &o.sleep_requests
                        : key == "sleep_interval" ? &o.sleep_interval
                        : key == "retries"        ? &o.retries
                        : key == "cookie_profile" ? &o.cookie_profile
                        : key == "cookies_file"   ? &o.cookies_file
                        : key == "sub_langs"      ? &o.sub_langs
                        : key == "extra_args"     ? &o.extra_args
                                                  : nullptr;
    if (text) {
        // An empty value is stored as well, so an option the user has cleared reads back as
        // cleared.
        text->assign(value);
    } else if (key == "force_ipv4") {
        o.force_ipv4 = _parse_bool(value, o.force_ipv4);
    } else if (key == "auto_subs") {
        o.auto_subs = _parse_bool(value, o.auto_subs);
    } else if (key == "most_compatible") {
        o.most_compatible = _parse_bool(value, o.most_compatible);
    } else if (key == "notify") {
        int index = 0;
        if (_parse_enum(value, _notify_names, index)) o.notify = Notify_Mode(index);
    } else {
        return false;
    }
    // True means that the key belongs here, even if its value was refused, so _apply_setting looks
    // no further.
    return true;
}

// A window coordinate: any whole number that fits an int (a desktop may extend left of or above 0).
void _parse_window_int(std::string_view value, int& out, int64_t min) {
    int64_t number = 0;
    // The range test comes before the cast to int, so a saturated number is refused, not clamped.
    // The lower bound is 1 for sizes, which turns away a width of 0, and negative for positions.
    if (_parse_int(value, number) && number >= min && number <= 1'000'000) out = int(number);
}

void _apply_persistence_setting(Config& cfg, std::string_view key, std::string_view value) {
    if (key == "window_x") {
        _parse_window_int(value, cfg.window_x, -1'000'000);
    } else if (key == "window_y") {
        _parse_window_int(value, cfg.window_y, -1'000'000);
    } else if (key == "window_width") {
        _parse_window_int(value, cfg.window_width, 1);
    } else if (key == "window_height") {
        _parse_window_int(value, cfg.window_height, 1);
    } else if (key == "window_maximized") {
        cfg.window_maximized = _parse_bool(value, cfg.window_maximized);
    } else if (key == "history_keep") {
        int index = 0;
        if (_parse_enum(value, _history_keep_names, index)) cfg.history_keep = History_Keep(index);
    }
}

// Each key found is applied over what cfg already holds, so a key that appears twice ends with its
// last valid value.
void _apply_setting(Config& cfg, std::string_view key, std::string_view value) {
    if (_apply_option(cfg.options, key, value)) return;
    if (key == "output_dir") {
        // An empty folder is ignored, which keeps the default downloads folder.
        if (!value.empty()) cfg.output_dir.assign(value);
    } else if (key == "output_template") {
        if (value.empty()) return;
        if (config_template_is_safe(value)) {
            cfg.output_template.assign(value);
            // A later good template clears the mark of an earlier refused one, so the flag
            // describes the template finally in use.
            cfg.output_template_ignored = false;
        } else {  // a hand-edited or copied file must not make yt-dlp write outside the folder
            cfg.output_template = config_default_output_template;
            cfg.output_template_ignored = true;
        }
    } else if (key == "default_preset") {
        cfg.default_preset = _parse_preset(value, cfg.default_preset);
    } else if (key == "cookie_browser") {
        cfg.cookie_browser = _parse_cookie_browser(value, cfg.cookie_browser);
    } else if (key == "language") {
        cfg.language = _parse_language(value, cfg.language);
    } else if (key == "max_concurrent") {
        int64_t number = 0;
        if (_parse_int(value, number)) cfg.max_concurrent = _clamp_concurrent(number);
    } else if (key == "user_scale") {
        float number = 0;
        if (_parse_float(value, number)) cfg.user_scale = _clamp_scale(number);
    } else if (key == "match_source_format") {
        cfg.match_source_format = _parse_bool(value, cfg.match_source_format);
    } else if (key == "embed_thumbnail") {
        cfg.embed_thumbnail = _parse_bool(value, cfg.embed_thumbnail);
    } else if (key == "embed_subtitles") {
        cfg.embed_subtitles = _parse_bool(value, cfg.embed_subtitles);
    } else if (key == "sponsorblock_skip") {
        cfg.sponsorblock_skip = _parse_bool(value, cfg.sponsorblock_skip);
    } else if (key == "clipboard_watch") {
        cfg.clipboard_watch = _parse_bool(value, cfg.clipboard_watch);
    } else if (key == "show_console_drawer") {
        cfg.show_console_drawer = _parse_bool(value, cfg.show_console_drawer);
    } else {
        // Both helpers get every key left over and skip those they do not know, so an unknown key
        // is ignored without an error.
        _apply_engine_setting(cfg, key, value);
        _apply_persistence_setting(cfg, key, value);
    }
}

// Eats the text line by line from the front; a line that cannot be used is passed over and the
// rest still counts.
void _apply_text(Config& cfg, std::string_view text) {
    while (!text.empty()) {
        size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        // The last line may lack a line break; then the whole rest is consumed, which ends the
        // loop.
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        line = _trim(line);  // also drops a CRLF file's carriage return
        // Section headers are skipped, not interpreted: a key counts the same under any section.
        // The comment signs work only at the start of a line, so a value may contain them.
        if (line.empty() || line[0] == '#' || line[0] == ';' || line[0] == '[') continue;
        // Splits at the first equals sign only, so "extra_args=--a=b" gives the value "--a=b".
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        _apply_setting(cfg, _trim(line.substr(0, eq)), _trim(line.substr(eq + 1)));
    }
}

}  // namespace

// The bound matches the six names; a value outside the enum is written as the first preset rather
// than read past the table.
const char* config_preset_name(Quality_Preset preset) {
    int i = int(preset);
    return (i >= 0 && i <= 5) ? _preset_names[i] : _preset_names[0];
}

// The count comes from another header and must not exceed the names in the table.
const char* config_cookie_browser_name(Cookie_Browser browser) {
    int i = int(browser);
    return (i >= 0 && i < config_cookie_browser_count) ? _cookie_browser_names[i] : _cookie_browser_names[0];
}

// Unlike its neighbours this falls back to the middle entry, When_Unfocused.
const char* config_notify_name(Notify_Mode mode) {
    int i = int(mode);
    return (i >= 0 && i <= 2) ? _notify_names[i] : _notify_names[1];
}

const char* config_language_name(App_Language language) {
    return language == Korean ? _language_names[1] : _language_names[0];
}

const char* config_history_keep_name(History_Keep keep) {
    int i = int(keep);
    return (i >= 0 && i <= 2) ? _history_keep_names[i] : _history_keep_names[0];
}

// Sets just the two fields that are worked out at run time or shared with the template check; the
// others keep the initial values of Config.
Config config_default() {
    Config cfg;
    cfg.output_dir = platform_default_downloads_dir();
    cfg.output_template = config_default_output_template;
    return cfg;
}

// Swapping with an empty temporary gives up the storage, which clear() need not do.
void config_destroy(Config& cfg) {
    std::string().swap(cfg.output_dir);
    std::string().swap(cfg.output_template);
    cfg.options = Download_Options();
}

std::string config_path_default() { return platform_join(platform_app_data_dir(), _settings_file_name); }

// Picks one file and never merges two. A file at path wins even if it turns out empty or
// unreadable, which then means defaults, not the older file. An empty path gives defaults without
// looking at either.
Config config_load_from(const std::string& path, const std::string& older_path) {
    Config cfg = config_default();
    if (path.empty()) return cfg;
    std::string source;
    if (platform_file_exists(path)) {
        source = path;
    } else if (!older_path.empty() && platform_file_exists(older_path)) {
        source = older_path;
    } else {
        return cfg;
    }
    std::string text;
    if (!platform_read_file(source, text) || text.empty()) return cfg;
    return config_from_text(text);
}

// Starts from fresh defaults, so a key absent from the text has its default and nothing carries
// over from settings loaded before.
Config config_from_text(std::string_view text) {
    Config cfg = config_default();
    _apply_text(cfg, text);  // clamps each number as it is read
    return cfg;
}

// The copy beside the program is read only while path has no file; after a first save to path it
// is no longer consulted.
Config config_load(const std::string& path) {
    return config_load_from(path, platform_join(platform_get_exe_dir(), _settings_file_name));
}

namespace {

// A value is one line: a line break in a typed text would start a key of its own.
std::string _one_line(const std::string& value) {
    // Each break character becomes one space, so a CRLF pair leaves two.
    std::string out;
    for (char c : value) out.push_back(c == '\r' || c == '\n' ? ' ' : c);
    return out;
}

// Empty options are written too; _apply_option stores the empty value again, so the round trip
// keeps it.
void _format_options(std::string& text, const Download_Options& o) {
    auto flag = [](bool b) { return b ? "true" : "false"; };
    text += "rate_limit=" + _one_line(o.rate_limit) + "\n";
    text += "proxy=" + _one_line(o.proxy) + "\n";
    text += "sleep_requests=" + _one_line(o.sleep_requests) + "\n";
    text += "sleep_interval=" + _one_line(o.sleep_interval) + "\n";
    text += "retries=" + _one_line(o.retries) + "\n";
    text += std::string("force_ipv4=") + flag(o.force_ipv4) + "\n";
    text += "cookie_profile=" + _one_line(o.cookie_profile) + "\n";
    text += "cookies_file=" + _one_line(o.cookies_file) + "\n";
    text += "sub_langs=" + _one_line(o.sub_langs) + "\n";
    text += std::string("auto_subs=") + flag(o.auto_subs) + "\n";
    text += std::string("most_compatible=") + flag(o.most_compatible) + "\n";
    text += "extra_args=" + _one_line(o.extra_args) + "\n";
    text += std::string("notify=") + config_notify_name(o.notify) + "\n";
}

}  // namespace

// Keys beyond the fourteen are written only when they hold something, so a file with none of them
// set reads exactly as before.
static void _format_persistence_keys(const Config& cfg, std::string& text) {
    // Both sizes must be known, since app_restore_window uses none of these values without them.
    if (cfg.window_width > 0 && cfg.window_height > 0) {
        // A position needs both coordinates. If either is unset the size is still saved, and
        // restoring tells window_saved_place that there is no position.
        if (cfg.window_x != config_window_unset && cfg.window_y != config_window_unset) {
            text += "window_x=" + std::to_string(cfg.window_x) + "\n";
            text += "window_y=" + std::to_string(cfg.window_y) + "\n";
        }
        text += "window_width=" + std::to_string(cfg.window_width) + "\n";
        text += "window_height=" + std::to_string(cfg.window_height) + "\n";
        text += std::string("window_maximized=") + (cfg.window_maximized ? "true" : "false") + "\n";
    }
    // Forever is expressed by leaving the key out, so the default in Config has to stay Forever
    // for it to read back.
    if (cfg.history_keep != History_Keep::Forever) {
        text += std::string("history_keep=") + config_history_keep_name(cfg.history_keep) + "\n";
    }
}

// Clamps the scale and the worker count once more, because the program may have changed them since
// they were read. Any new key needs its counterpart in the readers above.
std::string config_format(const Config& cfg) {
    auto flag = [](bool b) { return b ? "true" : "false"; };
    char scale[32];
    // Two decimals: 1.1 is written as 1.10, and 1.333 comes back as 1.33.
    std::snprintf(scale, sizeof scale, "%.2f", double(_clamp_scale(cfg.user_scale)));
    std::string text;
    // Only an estimate that saves reallocations; the string still grows if the options are long.
    text.reserve(512 + cfg.output_dir.size() + cfg.output_template.size());
    // For people and other ini tools; _apply_text skips the line.
    text += "[Vantle]\n";
    text += "output_dir=" + cfg.output_dir + "\n";
    text += "output_template=" + cfg.output_template + "\n";
    text += std::string("default_preset=") + config_preset_name(cfg.default_preset) + "\n";
    text += std::string("match_source_format=") + flag(cfg.match_source_format) + "\n";
    text += "max_concurrent=" + std::to_string(_clamp_concurrent(cfg.max_concurrent)) + "\n";
    text += std::string("embed_thumbnail=") + flag(cfg.embed_thumbnail) + "\n";
    text += std::string("embed_subtitles=") + flag(cfg.embed_subtitles) + "\n";
    text += std::string("sponsorblock_skip=") + flag(cfg.sponsorblock_skip) + "\n";
    text += std::string("clipboard_watch=") + flag(cfg.clipboard_watch) + "\n";
    text += std::string("cookie_browser=") + config_cookie_browser_name(cfg.cookie_browser) + "\n";
    text += std::string("user_scale=") + scale + "\n";
    text += std::string("show_console_drawer=") + flag(cfg.show_console_drawer) + "\n";
    text += std::string("language=") + config_language_name(cfg.language) + "\n";
    _format_engine_settings(cfg, text);
    _format_options(text, cfg.options);
    _format_persistence_keys(cfg, text);
    return text;
}

namespace {

// Temporary files of a save are PATH.tmp-XXXXXXXXXXXXXXXX, each created exclusively: two programs
// saving at the same moment each write and rename their own, so the file is one save or the other,
// never a mix. One older than this is a save that died before its rename.
constexpr int64_t _stale_temp_age_s = 60;

std::string _temp_name(const std::string& path) {
    static std::atomic<uint64_t> counter{0};
    std::random_device seed;
    // Two random draws fill the 64 bits. The shared atomic counter makes calls within one process
    // differ even if the random source repeats itself.
    uint64_t bits = (uint64_t(seed()) << 32) ^ seed() ^ counter.fetch_add(1);
    char suffix[24];
    // The suffix has 5 characters and 16 hex digits, 22 bytes with the terminator, so 24 hold it.
    // The zero padding keeps its length fixed.
    std::snprintf(suffix, sizeof suffix, ".tmp-%016llx", (unsigned long long)bits);
    return path + suffix;
}

// The fixed PATH.tmp of earlier versions is always a leftover; our own names only once stale.
void _clean_stale_temps(const std::string& path) {
    const std::string folder = platform_folder_part(path);
    // Cuts off the folder and one separator: with the folder part "dir", "dir/vantle.ini" gives
    // the base "vantle.ini.tmp". Without a folder the whole path is the name.
    const std::string base = path.substr(folder.empty() ? 0 : folder.size() + 1) + ".tmp";
    const int64_t now = int64_t(std::time(nullptr));
    for (const std::string& name : platform_list_dir(folder.empty() ? "." : folder)) {
        // A prefix match takes in both the bare .tmp name and the suffixed ones; the length tells
        // them apart below.
        if (name.compare(0, base.size(), base) != 0) continue;
        const std::string full = folder.empty() ? name : platform_join(folder, name);
        // Another saver may have renamed its temporary away since the folder was listed.
        if (!platform_file_exists(full)) continue;
        const int64_t mtime = platform_file_mtime(full);
        // A negative time counts as unknown and the file stays, since subtracting it would make
        // the file look very old. At exactly 60 seconds a temporary is still kept, at 61 it goes.
        if (name.size() == base.size() || (mtime >= 0 && now - mtime > _stale_temp_age_s)) platform_delete_file(full);
    }
}

}  // namespace

// A failed temporary write or rename never touches a settings file that already exists: writing
// over it directly would truncate good settings on a full disk. Only a first save may go direct.
void _config_save_named(const Config& cfg, const std::string& path, const std::function<std::string()>& temp_name) {
    // Writes the whole text under a new name, then renames it over path, so a reader finds the old
    // file or the new one. temp_name must give a different name on each call, or the retries would
    // all meet the same taken name.
    if (path.empty()) return;
    // Errors ignored; an empty folder part, "." or an existing folder need nothing.
    platform_create_dirs(platform_folder_part(path));
    _clean_stale_temps(path);
    // Formatted once, so every attempt and the direct write below carry the same text.
    std::string text = config_format(cfg);
    // A name another saver holds is skipped for a fresh one (its file stays as it is).
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::string tmp = temp_name();
        if (!platform_write_new_file(tmp, text)) {
            // A failed write with a file there is taken as a name in use, and another is tried.
            // With no file there, for instance in a folder that cannot be written, a new name
            // would not help.
            if (platform_file_exists(tmp)) continue;
            break;
        }
        if (platform_rename_replace(tmp, path)) return;
        // This temporary was created by this very call, so it can be removed at once instead of
        // waiting for a later save to find it stale.
        platform_delete_file(tmp);
        break;
    }
    // Reached after a failure or four taken names. If settings exist they stay as they are and
    // this save is dropped without telling the caller.
    if (!platform_file_exists(path)) platform_write_file(path, text);
}

// The lambda runs again for each attempt, which gives every retry a fresh random name.
void config_save(const Config& cfg, const std::string& path) {
    _config_save_named(cfg, path, [&] { return _temp_name(path); });
}

}  // namespace vantle
