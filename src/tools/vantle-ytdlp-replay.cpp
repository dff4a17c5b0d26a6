// vantle-ytdlp-replay: feeds a recorded yt-dlp download output through the download worker's
// line path and prints the resulting item, or prints the argument list built for an item.
//
//   vantle-ytdlp-replay [FILE|-]          replay FILE (standard input without FILE or with "-")
//   vantle-ytdlp-replay --args [FLAGS]    one argument per line; see _usage()
//   vantle-ytdlp-replay --inspect FILE [--url U] [--exit-code N] [--full-playlist]
//                                         a recorded --dump-single-json output through the
//                                         inspection's decision and publishing; prints the preview
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "config.h"
#include "platform_win.h"
#include "ytdlp.h"
#include "ytdlp_ops.h"

using namespace vantle;

namespace {

// Recorded lines carry no time; each progress record counts as one sampling interval after the
// previous one, so a replay gives the same speed history every time.
constexpr int64_t _record_step_ns = ytdlp_speed_sample_interval_ns;

// Writes to standard error in every case, --help included, so standard output carries only results
// that can be piped or compared. The exit code is left to the caller: 0 after --help, 2 after a
// bad command line.
void _usage() {
    std::fputs(
        "usage: vantle-ytdlp-replay [FILE|-]\n"
        "       vantle-ytdlp-replay --args [--preset NAME] [--match-source] [--embed-thumbnail]\n"
        "           [--embed-subtitles] [--sponsorblock] [--trim-from T] [--trim-to T] [--format-id F]\n"
        "           [--cookies NAME] [--language English|Korean] [--ytdlp-path P] [--ytdlp-version V]\n"
        "           [--ffmpeg-dir D] [--output-dir D] [--template T] [--url U]\n"
        "       vantle-ytdlp-replay --inspect FILE [--url U] [--exit-code N] [--full-playlist]\n",
        stderr);
}

// State of one replay. item points at the entry that _claimed_item put into d.queue, and clock_ns
// is a made-up time that only _handle_batch moves, so neither the reading speed nor the wall clock
// affects the result.
struct Replay {
    Downloader d;
    Queue_Item* item = nullptr;
    int64_t clock_ns = 0;
};

// Same per-line handling as the download worker: every line is parsed, every line but a
// progress record also goes to the console.
void _handle_batch(Replay& r, const std::vector<std::string>& batch) {
    // Held for the whole batch, since both the item and the console belong to the downloader this
    // lock guards.
    std::lock_guard<std::mutex> hold(r.d.lock);
    for (const std::string& line : batch) {
        const bool record = line.starts_with("VNPROG|");
        // The clock moves before the line is parsed, so the first record is stamped one interval
        // after zero and the third at three intervals. Lines that are not records share the time
        // of the record before them.
        if (record) r.clock_ns += _record_step_ns;
        ytdlp_parse_progress_line_at(*r.item, line, r.clock_ns);
        if (!record) _append_console_locked(r.d, "[#" + std::to_string(r.item->id) + "] " + line);
    }
}

// The worker's splitting (pending holds a line that spans reads); complete lines are handled
// as one batch per read.
void _split_feed(std::string& pending, Replay& r, const char* data, size_t n) {
    std::vector<std::string> batch;
    // Only complete lines land in batch. An unfinished tail stays in pending and is joined with
    // the next read, so the same pending string must be passed for the whole input.
    _split_output_lines(pending, data, n, batch);
    if (!batch.empty()) _handle_batch(r, batch);
}

// A final line without a line break still counts once the input ends.
void _split_finish(std::string& pending, Replay& r) {
    // Skipped when the input ended on a line break or was empty. Clearing pending afterwards means
    // a second call would not handle the line twice.
    if (!pending.empty()) _handle_batch(r, {pending});
    pending.clear();
}

// fread returns 0 at the end of input and on a read error alike, so an error simply ends the
// replay with the lines received so far.
void _replay_stdin(Replay& r) {
    char buf[ytdlp_download_read_size];
    std::string pending;
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) _split_feed(pending, r, buf, n);
    _split_finish(pending, r);
}

// Cuts the text into pieces of the size _replay_stdin reads, so the same bytes form the same
// batches by either route. A text of two and a half read sizes makes three calls, and std::min
// keeps the last one inside the text.
void _replay_text(Replay& r, const std::string& text) {
    std::string pending;
    for (size_t at = 0; at < text.size(); at += ytdlp_download_read_size)
        _split_feed(pending, r, text.data() + at, std::min(ytdlp_download_read_size, text.size() - at));
    _split_finish(pending, r);
}

// Keeps six significant digits, so large byte counts come out rounded: 1234567 prints as
// 1.23457e+06. Integer fields are cast to double by the callers to share this one format.
void _print_num(const char* name, double v) { std::printf("%s=%.6g\n", name, v); }
void _print_str(const char* name, const std::string& v) { std::printf("%s=%s\n", name, v.c_str()); }

// Prints fields in a fixed order, one name=value pair each, so the outputs of two replays can be
// compared directly. The caller holds the downloader's lock. Of the log only the line count is
// shown.
void _print_item(const Queue_Item& it) {
    std::printf("status=%s\n", ytdlp_status_name(it.status));
    _print_num("progress", it.progress);
    _print_num("downloaded_bytes", static_cast<double>(it.downloaded_bytes));
    _print_num("total_bytes", static_cast<double>(it.total_bytes));
    _print_num("done_bytes", static_cast<double>(it.done_bytes));
    _print_num("stream_bytes", static_cast<double>(it.stream_bytes));
    _print_num("stream_total", static_cast<double>(it.stream_total));
    _print_num("stream_index", static_cast<double>(it.stream_index));
    std::printf("video_only_first=%d\n", it.video_only_first ? 1 : 0);
    _print_num("speed", it.speed);
    _print_num("eta", static_cast<double>(it.eta));
    _print_str("title", it.title);
    _print_str("channel", it.channel);
    _print_num("duration", static_cast<double>(it.duration));
    _print_str("video_id", it.video_id);
    _print_str("output_path", it.output_path);
    _print_str("current_file", it.current_file);
    _print_str("error", it.error);
    _print_num("log_lines", static_cast<double>(it.log.size()));
    _print_num("speed_history_count", static_cast<double>(it.speed_history_count));
}

// An item as the scheduler hands it to a worker: created from neutral settings, then claimed.
Queue_Item* _claimed_item(Downloader& d, const Config& cfg) {
    std::lock_guard<std::mutex> hold(d.lock);
    Queue_Item* item = _make_queue_item_locked(d, cfg);
    if (!item) return nullptr;
    item->status = Item_Status::Downloading;
    _reset_item_progress_locked(*item);
    // The queue and the caller share this one pointer. Nothing in this program deletes the item
    // itself, and it is printed before ytdlp_shutdown runs.
    d.queue.push_back(item);
    return item;
}

// Starts from a default Config, not from loaded settings, and switches the four optional features
// off, so a user's saved choices cannot change a replay.
Config _neutral_config() {
    Config cfg;
    cfg.embed_thumbnail = false;
    cfg.embed_subtitles = false;
    cfg.sponsorblock_skip = false;
    cfg.match_source_format = false;
    return cfg;
}

// Returns 1 when the file cannot be read or no item could be made. Otherwise it returns 0, even if
// the recorded download failed; that outcome shows only in the printed status and error.
int _run_replay(const char* path) {
    // Files go through the platform layer so that UTF-8 paths work everywhere.
    std::string text;
    const bool from_file = path && std::strcmp(path, "-") != 0;
    // The file is read before a Downloader exists, so a failure here can return with nothing to
    // shut down.
    if (from_file && !platform_read_file(path, text)) {
        std::fprintf(stderr, "vantle-ytdlp-replay: cannot read %s\n", path);
        return 1;
    }
    Replay r;
    r.item = _claimed_item(r.d, _neutral_config());
    if (!r.item) return 1;
    if (from_file)
        _replay_text(r, text);
    else
        _replay_stdin(r);
    {
        // The inner block releases the lock before ytdlp_shutdown is called, leaving the shutdown
        // free to take it.
        std::lock_guard<std::mutex> hold(r.d.lock);
        _print_item(*r.item);
    }
    ytdlp_shutdown(r.d);
    return 0;
}

// Compares exactly, including case: "none" does not match "None". When nothing matches, out keeps
// its earlier value.
template <typename E, size_t N>
bool _enum_by_name(std::string_view name, const std::pair<const char*, E> (&table)[N], E& out) {
    for (const auto& [text, value] : table)
        if (name == text) {
            out = value;
            return true;
        }
    return false;
}

// The spellings --preset accepts. A preset missing from this table is rejected as a bad value, so
// a new one has to be added here too.
constexpr std::pair<const char*, Quality_Preset> _presets[] = {
    {"Best_1080p_MP4", Best_1080p_MP4}, {"Best_4K_Max", Best_4K_Max},   {"Compact_720p", Compact_720p},
    {"Audio_MP3_320", Audio_MP3_320},   {"Audio_Opus", Audio_Opus},     {"Custom_Format", Custom_Format},
};
constexpr std::pair<const char*, Cookie_Browser> _browsers[] = {
    {"None", Cookie_Browser::None},       {"Chrome", Cookie_Browser::Chrome}, {"Edge", Cookie_Browser::Edge},
    {"Firefox", Cookie_Browser::Firefox}, {"Brave", Cookie_Browser::Brave},
};
constexpr std::pair<const char*, App_Language> _languages[] = {{"English", English}, {"Korean", Korean}};

// What the argument builder needs besides the item. These values stand when the matching flag is
// absent.
struct Args_Request {
    std::string ytdlp_path = "yt-dlp";
    std::string ytdlp_version;
    std::string ffmpeg_dir;
    Cookie_Browser cookies = Cookie_Browser::None;
    App_Language language = English;
};

// Applies one flag to the item or the request; false on an unknown flag or a bad value.
bool _apply_flag(Queue_Item& item, Args_Request& req, std::string_view flag, const char* value, bool& used) {
    used = false;
    // Flags without a value map straight to a bool in the item. A null pointer means the flag is
    // either one that takes a value or unknown.
    bool* option = flag == "--match-source"      ? &item.match_source_format
                   : flag == "--embed-thumbnail" ? &item.embed_thumbnail
                   : flag == "--embed-subtitles" ? &item.embed_subtitles
                   : flag == "--sponsorblock"    ? &item.sponsorblock_skip
                                                 : nullptr;
    if (option) {
        *option = true;
        // Leaves used false, so the next argument, which was offered as value, is read as a flag
        // of its own.
        return true;
    }
    // Reached with null when the flag is the last argument, so a trailing "--url" is refused.
    if (!value) return false;
    // Set before the flag is known to be valid; this does no harm, because the caller stops on
    // false and never looks at used.
    used = true;
    if (flag == "--preset") return _enum_by_name(value, _presets, item.preset);
    if (flag == "--cookies") return _enum_by_name(value, _browsers, req.cookies);
    if (flag == "--language") return _enum_by_name(value, _languages, req.language);
    // Text is stored as given, without checks, even when it starts with dashes: "--url
    // --sponsorblock" makes "--sponsorblock" the address. A repeated flag overwrites the earlier
    // value.
    std::string* text = flag == "--trim-from"       ? &item.trim_from
                        : flag == "--trim-to"       ? &item.trim_to
                        : flag == "--format-id"     ? &item.format_id
                        : flag == "--ytdlp-path"    ? &req.ytdlp_path
                        : flag == "--ytdlp-version" ? &req.ytdlp_version
                        : flag == "--ffmpeg-dir"    ? &req.ffmpeg_dir
                        : flag == "--output-dir"    ? &item.output_dir
                        : flag == "--template"      ? &item.output_template
                        : flag == "--url"           ? &item.url
                                                    : nullptr;
    if (!text) return false;
    *text = value;
    return true;
}

// Needs no Downloader and starts no download: it fills an item, has the arguments built and prints
// them.
int _run_args(int argc, char** argv) {
    // The item starts empty; flags fill it. The builder supplies the default folder and template.
    Queue_Item item;
    Args_Request req;
    for (int i = 2; i < argc; ++i) {
        bool used = false;
        if (!_apply_flag(item, req, argv[i], i + 1 < argc ? argv[i + 1] : nullptr, used)) {
            std::fprintf(stderr, "vantle-ytdlp-replay: bad flag or value: %s\n", argv[i]);
            _usage();
            return 2;
        }
        // Steps over a consumed value. With "--url" at index 2 and its address at 3, i becomes 3
        // here and the loop goes on at 4.
        if (used) ++i;
    }
    for (const std::string& arg :
         _build_download_args(item, req.ytdlp_path, req.ffmpeg_dir, req.cookies, req.language, req.ytdlp_version))
        std::printf("%s\n", arg.c_str());
    return 0;
}


// ---- --inspect: recorded metadata through the inspection's decision and publishing ----

const char* _staging_state_name(Staging_State s) {
    // Has no default case, so compilers can warn when a new state is not named here; a value
    // outside the enum falls through to "Unknown".
    switch (s) {
        case Staging_State::Idle: return "Idle";
        case Staging_State::Inspecting: return "Inspecting";
        case Staging_State::Ready: return "Ready";
        case Staging_State::Failed: return "Failed";
    }
    return "Unknown";
}

// Must run with the downloader's lock held, as it reads the live preview. List rows are numbered
// from 0, as in "format.0.ext", and an empty list prints no rows.
void _print_preview(const Staging& s) {
    _print_str("state", _staging_state_name(s.state));
    _print_str("error", s.error);
    std::printf("is_playlist=%d\nplaylist_hint=%d\n", s.is_playlist ? 1 : 0, s.playlist_hint ? 1 : 0);
    _print_str("title", s.title);
    _print_str("playlist_title", s.playlist_title);
    _print_str("channel", s.channel);
    _print_num("duration", static_cast<double>(s.duration));
    _print_num("view_count", static_cast<double>(s.view_count));
    _print_str("upload_date", s.upload_date);
    _print_str("video_id", s.video_id);
    _print_str("thumb_key", s.thumb_key);
    _print_str("thumb_url", s.thumb_url);
    _print_num("selected_format", static_cast<double>(s.selected_format));
    for (size_t i = 0; i < s.formats.size(); ++i) {
        const Format_Row& f = s.formats[i];
        std::printf("format.%zu.format_id=%s\n", i, f.format_id.c_str());
        std::printf("format.%zu.ext=%s\n", i, f.ext.c_str());
        std::printf("format.%zu.resolution=%s\n", i, f.resolution.c_str());
        std::printf("format.%zu.fps=%.6g\n", i, static_cast<double>(f.fps));
        std::printf("format.%zu.vcodec=%s\n", i, f.vcodec.c_str());
        std::printf("format.%zu.acodec=%s\n", i, f.acodec.c_str());
        // Rounded like the other numbers: 1048576 prints as 1.04858e+06.
        std::printf("format.%zu.filesize=%.6g\n", i, static_cast<double>(f.filesize));
        std::printf("format.%zu.note=%s\n", i, f.note.c_str());
        std::printf("format.%zu.audio_only=%d\n", i, f.audio_only ? 1 : 0);
    }
    for (size_t i = 0; i < s.entries.size(); ++i) {
        const Playlist_Entry& e = s.entries[i];
        std::printf("entry.%zu.id=%s\n", i, e.id.c_str());
        std::printf("entry.%zu.title=%s\n", i, e.title.c_str());
        std::printf("entry.%zu.url=%s\n", i, e.url.c_str());
        std::printf("entry.%zu.channel=%s\n", i, e.channel.c_str());
        std::printf("entry.%zu.duration=%.6g\n", i, static_cast<double>(e.duration));
        std::printf("entry.%zu.selected=%d\n", i, e.selected ? 1 : 0);
    }
}

int _run_inspect(int argc, char** argv) {
    // argv[2] is used below without another check, so the file argument has to be present, even if
    // it is "-" for standard input.
    if (argc < 3) {
        _usage();
        return 2;
    }
    std::string url;
    int exit_code = 0;
    bool full = false;
    // Starts at 3, after the file name. A --url or --exit-code without a value fails its i + 1
    // test and ends in the bad flag branch.
    for (int i = 3; i < argc; ++i) {
        std::string_view flag = argv[i];
        if (flag == "--full-playlist") {
            full = true;
        } else if (flag == "--url" && i + 1 < argc) {
            url = _sanitize_url(argv[++i]);
        } else if (flag == "--exit-code" && i + 1 < argc) {
            // atoi gives 0 for text that is not a number, which is the same as leaving the flag
            // out.
            exit_code = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "vantle-ytdlp-replay: bad flag or value: %s\n", argv[i]);
            _usage();
            return 2;
        }
    }
    std::string output;
    if (std::strcmp(argv[2], "-") != 0) {
        if (!platform_read_file(argv[2], output)) {
            std::fprintf(stderr, "vantle-ytdlp-replay: cannot read %s\n", argv[2]);
            return 1;
        }
    } else {
        // The whole input is gathered first, because the evaluation takes the output as one string
        // and not line by line.
        char buf[8192];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) output.append(buf, n);
    }

    // As the start leaves the preview for generation 1, then the worker's publishing.
    Downloader d;
    // Works on plain values and not on d, so it runs before the lock is taken. The final 1 is the
    // generation and matches the one stored in d below.
    Inspect_Outcome outcome = _inspect_evaluate(exit_code, output, url, full, 1);
    {
        std::lock_guard<std::mutex> hold(d.lock);
        d.inspect_generation = 1;
        // These fields must be set before the publish call; set after it, they would overwrite
        // what it stored, and the state would read Inspecting again.
        d.staging.url = url;
        d.staging.video_id = _youtube_video_id(url);
        d.staging.playlist_hint = _inspect_playlist_hint(url);
        d.staging.state = Staging_State::Inspecting;
        _inspect_publish_locked(d, outcome);
        _print_preview(d.staging);
    }
    ytdlp_shutdown(d);
    // Returns 0 for a failed inspection too. The code given with --exit-code feeds the evaluation
    // and never becomes this program's own.
    return 0;
}

}  // namespace

// The mode is chosen by the first argument alone, so --args or --inspect in a later position is
// not recognised as a mode.
int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--args") == 0) return _run_args(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "--inspect") == 0) return _run_inspect(argc, argv);
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        _usage();
        return 0;
    }
    if (argc > 2) {
        _usage();
        return 2;
    }
    // A single argument that is no known mode is taken as a file name, even one starting with
    // dashes; null makes _run_replay read standard input.
    return _run_replay(argc == 2 ? argv[1] : nullptr);
}
