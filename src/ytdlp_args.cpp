// The argument list of one yt-dlp download run: progress template and marker prints, the
// preset's format selection, the item's options, cookies, output folder and template.
#include <charconv>

#include "platform_win.h"
#include "ytdlp.h"
#include "ytdlp_options.h"

namespace vantle {

const char* const ytdlp_progress_template =
    "download:VNPROG|%(progress._percent_str)s|%(progress.downloaded_bytes)s|%(progress.total_bytes)s"
    "|%(progress.total_bytes_estimate)s|%(progress.speed)s|%(progress.eta)s|%(progress.status)s"
    "|%(progress.fragment_index)s|%(progress.fragment_count)s|%(info.vcodec)s|%(info.acodec)s"
    "|%(progress.filename)s";

// The "video" stage comes after the format choice and before yt-dlp writes anything for the media.
const char* const ytdlp_name_print = "video:VNNAME|%(filename)s";
const char* const ytdlp_name_hold_print = "video:%(id)262144s";

namespace {

// Reads the unsigned decimal number at the front of s and the '.' after it when more follows.
bool _take_number(std::string_view& s, int& out, bool dot_follows) {
    const char* end = s.data() + s.size();
    auto [ptr, ec] = std::from_chars(s.data(), end, out);
    if (ec != std::errc() || ptr == s.data()) return false;
    s.remove_prefix(static_cast<size_t>(ptr - s.data()));
    if (!dot_follows) return true;
    if (s.empty() || s.front() != '.') return false;
    s.remove_prefix(1);
    return true;
}

void _append_preset_args(std::vector<std::string>& args, const Queue_Item& item) {
    const bool match = item.match_source_format;
    auto video = [&](const char* mp4_selector, const char* any_selector) {
        args.insert(args.end(), {"-f", match ? any_selector : mp4_selector});
        if (!match) args.insert(args.end(), {"--merge-output-format", "mp4"});
    };
    auto audio = [&](const char* format) {
        args.insert(args.end(), {"-x", "--audio-format", format, "--audio-quality", "0"});
    };
    switch (item.preset) {
        case Best_1080p_MP4:
            video("bv*[height<=1080][ext=mp4]+ba[ext=m4a]/b[height<=1080][ext=mp4]/bv*[height<=1080]+ba/"
                  "b[height<=1080]/best",
                  "bv*[height<=1080]+ba/b[height<=1080]/best");
            break;
        case Best_4K_Max: video("bv*+ba/b", "bv*+ba/b"); break;
        case Compact_720p:
            video("bv*[height<=720][ext=mp4]+ba[ext=m4a]/b[height<=720][ext=mp4]/bv*[height<=720]+ba/"
                  "b[height<=720]/best",
                  "bv*[height<=720]+ba/b[height<=720]/best");
            break;
        case Audio_MP3_320: audio("mp3"); break;
        case Audio_Opus: audio("opus"); break;
        case Custom_Format:
            if (!item.format_id.empty()) args.insert(args.end(), {"-f", item.format_id});
            break;
    }
}

std::string _output_folder(const Queue_Item& item) {
    std::string folder = !item.output_dir.empty() ? item.output_dir : platform_default_downloads_dir();
    // yt-dlp would create it too, but only after fetching; a folder that cannot be made is
    // reported by yt-dlp itself.
    platform_create_dirs(folder);
    return folder;
}

// The preset's word in a file name; the default preset has none, so its names stay as they were.
const char* _preset_name_word(const Queue_Item& item) {
    switch (item.preset) {
        case Best_1080p_MP4: return item.match_source_format ? "1080p source" : nullptr;
        case Best_4K_Max: return item.match_source_format ? "max source" : "max";
        case Compact_720p: return item.match_source_format ? "720p source" : "720p";
        // An audio file's intermediate download is named like a video of the same media would be;
        // a word of its own keeps yt-dlp from taking (and deleting) such a video as its source.
        case Audio_MP3_320: return "mp3";
        case Audio_Opus: return "opus";
        case Custom_Format: return nullptr;
    }
    return nullptr;
}

// A format selector as a name part: its first alternative, only characters every file system takes.
std::string _format_name_word(std::string_view selector) {
    selector = selector.substr(0, selector.find('/'));
    std::string word = "format ";
    for (char c : selector) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           c == '-' || c == '_' || c == '+';
        word.push_back(plain ? c : '_');
    }
    return word;
}

// What keeps one run to exactly the one media its item stands for, with texts yt-dlp hands back
// in UTF-8 (a Windows console code page would mangle non-ASCII titles and paths).
void _append_item_scope_args(std::vector<std::string>& args, const Queue_Item& item) {
    args.insert(args.end(), {"--encoding", "utf-8"});
    if (item.playlist_index > 0) {
        args.insert(args.end(), {"--yes-playlist", "--playlist-items", std::to_string(item.playlist_index)});
    } else {
        // Pages with several media are lists even with --no-playlist; the first entry stands for
        // such an address, so one item never writes several files.
        args.insert(args.end(), {"--no-playlist", "--playlist-items", "1"});
    }
}

}  // namespace

std::string _request_name_tag(const Queue_Item& item) {
    std::string tag;
    auto add = [&](std::string_view word) {
        if (word.empty()) return;
        tag += " (";
        tag += word;
        tag += ")";
    };
    if (const char* word = _preset_name_word(item)) add(word);
    if (item.preset == Custom_Format && !item.format_id.empty()) add(_format_name_word(item.format_id));
    if (item.sponsorblock_skip) add("no sponsors");
    add(_clip_name_tag(item.trim_from, item.trim_to));
    return tag;
}

namespace {

// The item's template with `tag` before its final ".%(ext)s" (or at its end).
std::string _template_with(const Queue_Item& item, const std::string& tag) {
    std::string tmpl = !item.output_template.empty() ? item.output_template : std::string(ytdlp_default_output_template);
    if (tag.empty()) return tmpl;
    constexpr std::string_view ext = ".%(ext)s";
    const size_t at = tmpl.rfind(ext);
    if (at == std::string::npos) return tmpl + tag;
    return tmpl.insert(at, tag);
}

}  // namespace

std::string _request_output_template(const Queue_Item& item) { return _template_with(item, _request_name_tag(item)); }

std::string _run_output_template(const Queue_Item& item) {
    return _template_with(item, _request_name_tag(item) + item.name_suffix);
}

const char* _cookie_browser_arg(Cookie_Browser browser) {
    switch (browser) {
        case Cookie_Browser::Chrome: return "chrome";
        case Cookie_Browser::Edge: return "edge";
        case Cookie_Browser::Firefox: return "firefox";
        case Cookie_Browser::Brave: return "brave";
        case Cookie_Browser::Chromium: return "chromium";
        case Cookie_Browser::Opera: return "opera";
        case Cookie_Browser::Safari: return "safari";
        case Cookie_Browser::Vivaldi: return "vivaldi";
        case Cookie_Browser::Whale: return "whale";
        case Cookie_Browser::None: break;
    }
    return nullptr;
}


bool _ytdlp_version_has_no_quiet(std::string_view version) {
    std::string_view s = _ytdlp_trim(version);
    int year = 0, month = 0, day = 0;
    if (!_take_number(s, year, true) || !_take_number(s, month, true) || !_take_number(s, day, false)) return true;
    // A following digit or anything but a suffix separator means this is not YYYY.MM.DD.
    if (!s.empty() && s.front() != '.' && s.front() != '-' && s.front() != '+' && s.front() != ' ') return true;
    if (year < 2000 || month < 1 || month > 12 || day < 1 || day > 31) return true;
    const int stamp = year * 10000 + month * 100 + day;
    return stamp >= 20230621;
}

void _append_engine_args(std::vector<std::string>& args, std::string_view js_runtimes) {
    args.emplace_back("--ignore-config");
    if (!js_runtimes.empty()) args.insert(args.end(), {"--js-runtimes", std::string(js_runtimes)});
}

std::vector<std::string> _build_download_args(const Queue_Item& item, std::string_view ytdlp_path,
                                              std::string_view ffmpeg_dir, Cookie_Browser cookie_browser,
                                              App_Language language, std::string_view ytdlp_version,
                                              std::string_view js_runtimes) {
    std::vector<std::string> args;
    args.reserve(48);
    args.emplace_back(ytdlp_path);
    _append_engine_args(args, js_runtimes);
    args.emplace_back("--newline");
    // --print implies --quiet, which hides yt-dlp's own lines. Builds before 2023.06.21 reject the
    // whole list over --no-quiet (exit 2); --verbose shows those lines there (ytdlp_run_log_for).
    args.emplace_back(_ytdlp_version_has_no_quiet(ytdlp_version) ? "--no-quiet" : "--verbose");
    args.emplace_back("--progress");
    args.insert(args.end(), {"--progress-template", ytdlp_progress_template});
    args.insert(args.end(), {"--print", ytdlp_name_print, "--print", ytdlp_name_hold_print});
    args.insert(args.end(), {"--print", "before_dl:VNTITLE:%(title)s"});
    args.insert(args.end(), {"--print", "before_dl:VNUPLOADER:%(uploader)s"});
    args.insert(args.end(), {"--print", "before_dl:VNDUR:%(duration)s"});
    args.insert(args.end(), {"--print", "before_dl:VNID:%(id)s"});
    args.insert(args.end(), {"--print", "after_move:VNFILE|%(filepath)s"});
    _append_item_scope_args(args, item);
    if (!ffmpeg_dir.empty()) {
        args.emplace_back("--ffmpeg-location");
        args.emplace_back(ffmpeg_dir);
    }
    _append_preset_args(args, item);
    if (item.embed_thumbnail) args.emplace_back("--embed-thumbnail");
    if (item.embed_subtitles) {
        args.insert(args.end(), {"--write-subs", "--embed-subs", "--sub-langs", _subtitle_langs(item.options, language)});
        if (item.options.auto_subs) args.emplace_back("--write-auto-subs");
    }
    if (item.sponsorblock_skip) args.insert(args.end(), {"--sponsorblock-remove", "sponsor"});
    const std::string section = _clip_section_arg(item.trim_from, item.trim_to);
    if (!section.empty()) args.insert(args.end(), {"--download-sections", section, "--force-keyframes-at-cuts"});
    _append_cookie_args(args, cookie_browser, item.options);
    args.insert(args.end(), {"-P", _output_folder(item)});
    args.insert(args.end(), {"-o", _run_output_template(item)});
    args.emplace_back("--windows-filenames");
    _append_download_option_args(args, item.options, item.preset);
    // "--" ends the options, so an address starting with "-" is never read as one.
    args.insert(args.end(), {"--", _sanitize_url(item.url)});
    return args;
}

}  // namespace vantle
