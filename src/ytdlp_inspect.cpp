// Metadata inspection: the yt-dlp "--dump-single-json --flat-playlist" run on its worker thread, the
// typed JSON reads, and the rules that turn the metadata into the preview (list or single video,
// formats, entries a list says are unavailable).
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "engine.h"
#include "text.h"
#include "thumbnail.h"
#include "ytdlp_format.h"
#include "ytdlp_json.h"
#include "ytdlp_ops.h"
#include "ytdlp_options.h"
#include "wake.h"

namespace vantle {

// ---------------------------------------------------------------------------------------------
// JSON accessors
// ---------------------------------------------------------------------------------------------

namespace {

bool _member(simdjson::dom::object obj, std::string_view name, simdjson::dom::element& out) {
    return obj.at_key(name).get(out) == simdjson::SUCCESS;
}

// A double truncated toward zero into the 64-bit range; NaN reads as 0.
int64_t _truncate_double(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9223372036854775807.0) return INT64_MAX;
    if (v <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(v);
}

}  // namespace

std::string _json_string(simdjson::dom::object obj, std::string_view name, std::string_view fallback) {
    simdjson::dom::element e;
    std::string_view text;
    if (_member(obj, name, e) && e.get_string().get(text) == simdjson::SUCCESS) return std::string(text);
    return std::string(fallback);
}

bool _json_is_string(simdjson::dom::object obj, std::string_view name) {
    simdjson::dom::element e;
    return _member(obj, name, e) && e.type() == simdjson::dom::element_type::STRING;
}

int64_t _json_int(simdjson::dom::object obj, std::string_view name) {
    simdjson::dom::element e;
    if (!_member(obj, name, e)) return 0;
    switch (e.type()) {
        case simdjson::dom::element_type::INT64: return e.get_int64().value_unsafe();
        case simdjson::dom::element_type::UINT64: {
            uint64_t u = e.get_uint64().value_unsafe();
            return u > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(u);
        }
        case simdjson::dom::element_type::DOUBLE: return _truncate_double(e.get_double().value_unsafe());
        default: return 0;
    }
}

float _json_fps(simdjson::dom::object obj) {
    simdjson::dom::element e;
    if (!_member(obj, "fps", e)) return 0.0f;
    switch (e.type()) {
        case simdjson::dom::element_type::INT64: return static_cast<float>(e.get_int64().value_unsafe());
        case simdjson::dom::element_type::UINT64: return static_cast<float>(e.get_uint64().value_unsafe());
        case simdjson::dom::element_type::DOUBLE: {
            double v = e.get_double().value_unsafe();
            return std::isfinite(v) ? static_cast<float>(v) : 0.0f;
        }
        default: return 0.0f;
    }
}

// ---------------------------------------------------------------------------------------------
// Publishing rules
// ---------------------------------------------------------------------------------------------

namespace {

// The address itself names a list, or the whole list was asked for: yt-dlp runs without
// --no-playlist and the entries make the preview even when yt-dlp does not call it a playlist.
bool _lists_playlist(std::string_view url, bool full_playlist) {
    return full_playlist || url.find("/playlist") != std::string_view::npos;
}

// "uploader" when it is text, else "channel".
std::string _uploader(simdjson::dom::object obj) {
    return _json_string(obj, "uploader", _json_string(obj, "channel"));
}

bool _is_youtube_extractor(simdjson::dom::object obj) {
    return thumbnail_extractor_is_youtube(_json_string(obj, "extractor_key")) ||
           thumbnail_extractor_is_youtube(_json_string(obj, "ie_key"));
}

bool _array_member(simdjson::dom::object obj, std::string_view name, simdjson::dom::array& out) {
    simdjson::dom::element e;
    return _member(obj, name, e) && e.get_array().get(out) == simdjson::SUCCESS;
}

Inspect_Outcome _fail(std::string error, bool console, Hint hint = {}) {
    Inspect_Outcome o;
    o.failed = true;
    o.error = std::move(error);
    o.console_error = console;
    o.hint = hint;
    return o;
}

// A codec member that is absent or not text (yt-dlp writes null for unknown) is "unknown"; only
// the text "none" means the stream is not there.
std::string _codec(simdjson::dom::object f, std::string_view name) { return _json_string(f, name, "unknown"); }

bool _keep_format(const Format_Row& row) {
    if (row.ext == "mhtml") return false;
    if (row.note.find("storyboard") != std::string::npos) return false;
    return !(row.vcodec == "none" && row.acodec == "none");
}

std::string _resolution(simdjson::dom::object f, bool audio_only) {
    std::string res = _json_string(f, "resolution");
    if (!res.empty() && res != "audio only") return res;
    int64_t w = _json_int(f, "width"), h = _json_int(f, "height");
    if (w > 0 && h > 0) return _format_printf("%" PRId64 "x%" PRId64, w, h);
    if (audio_only) {
        int64_t abr = _json_int(f, "abr");
        return abr > 0 ? _format_printf("audio %" PRId64 "k", abr) : std::string("audio only");
    }
    return "unknown";
}

void _read_formats(simdjson::dom::object root, std::vector<Format_Row>& rows) {
    simdjson::dom::array formats;
    if (!_array_member(root, "formats", formats)) return;
    for (simdjson::dom::element el : formats) {
        simdjson::dom::object f;
        if (el.get_object().get(f) != simdjson::SUCCESS) continue;
        Format_Row row;
        row.format_id = _json_string(f, "format_id");
        row.ext = _json_string(f, "ext");
        row.vcodec = _codec(f, "vcodec");
        row.acodec = _codec(f, "acodec");
        row.note = _json_string(f, "format_note");
        if (!_keep_format(row)) continue;
        row.audio_only = row.vcodec == "none";
        row.resolution = _resolution(f, row.audio_only);
        row.filesize = _json_int(f, "filesize");
        if (row.filesize <= 0) row.filesize = _json_int(f, "filesize_approx");
        row.fps = _json_fps(f);
        rows.push_back(std::move(row));
    }
    // yt-dlp lists worst first; the preview shows the best first.
    std::reverse(rows.begin(), rows.end());
}

void _evaluate_single(simdjson::dom::object root, std::string_view url, int64_t generation, Inspect_Outcome& o) {
    o.is_playlist = false;
    o.video_id = _json_string(root, "id");
    o.title = _json_string(root, "title", "Untitled Video");
    o.channel = _uploader(root);
    o.duration = _json_int(root, "duration");
    o.view_count = _json_int(root, "view_count");
    o.upload_date = _json_string(root, "upload_date");
    std::string thumbnail = _json_string(root, "thumbnail");
    o.thumb_key = !o.video_id.empty() ? o.video_id : _format_printf("vid_%" PRId64, generation);
    bool youtube = ytdlp_is_youtube_address(url) || _is_youtube_extractor(root);
    o.thumb_url = thumbnail_url_for_video(o.video_id, thumbnail, youtube);
    _read_formats(root, o.formats);
}

// What a flat entry says of itself, first match wins. YouTube lists deleted and hidden videos
// under placeholder titles; "availability" and "live_status" are yt-dlp's own fields.
struct _Availability_Rule {
    std::string_view member;
    std::string_view value;
    Entry_Availability availability;
};
constexpr _Availability_Rule _availability_rules[] = {
    {"title", "[Deleted video]", Entry_Availability::Deleted},
    {"title", "[Private video]", Entry_Availability::Private},
    {"title", "[Unavailable video]", Entry_Availability::Unavailable},
    {"live_status", "is_upcoming", Entry_Availability::Upcoming},
    {"availability", "needs_auth", Entry_Availability::Restricted},
    {"availability", "premium_only", Entry_Availability::Restricted},
    {"availability", "subscriber_only", Entry_Availability::Restricted},
};

Entry_Availability _entry_availability(simdjson::dom::object e) {
    for (const _Availability_Rule& r : _availability_rules)
        if (_json_string(e, r.member) == r.value) return r.availability;
    return Entry_Availability::Available;
}

// Calls f with each line of text (CR or LF ends one), trimmed, empty ones left out.
template <class F>
void _each_line(std::string_view text, F&& f) {
    while (!text.empty()) {
        const size_t end = text.find_first_of("\r\n");
        std::string_view line = _ytdlp_trim(text.substr(0, end));
        if (!line.empty()) f(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

// yt-dlp's ERROR reasons in the order it printed them: with --ignore-errors each entry it could
// not read leaves a null in the list and one ERROR line, in list order.
std::vector<std::string> _error_reasons(std::string_view output) {
    std::vector<std::string> reasons;
    _each_line(output, [&](std::string_view line) {
        std::string_view reason = ytdlp_error_of_line(line);
        if (!reason.empty()) reasons.emplace_back(reason);
    });
    return reasons;
}

Playlist_Entry _read_entry(simdjson::dom::object e, std::string_view url, std::string_view list_page, int64_t position) {
    Playlist_Entry entry;
    entry.id = _json_string(e, "id");
    std::string entry_url = _json_string(e, "url");
    std::string page = _json_string(e, "webpage_url", entry_url);
    // Flat YouTube playlists give bare ids where an address belongs.
    if (!entry.id.empty() && (page.empty() || page.compare(0, 4, "http") != 0)) page = ytdlp_youtube_watch_url(entry.id);
    // Entries of a page with several media share the page's address; downloading that address
    // alone would fetch every one of them.
    if (!page.empty() && (page == list_page || page == url)) {
        const int64_t index = _json_int(e, "playlist_index");
        entry.page_index = index > 0 ? index : position;
    }
    // Flat entries may come without a title (feeds, some list pages): the id, else the address.
    entry.title = _json_string(e, "title", !entry.id.empty() ? entry.id : page);
    entry.url = std::move(page);
    entry.channel = _uploader(e);
    entry.duration = _json_int(e, "duration");
    entry.availability = entry.url.empty() ? Entry_Availability::Unavailable : _entry_availability(e);
    return entry;
}

// How deep lists inside a list are opened: a channel's page is a list of its tabs (videos, shorts,
// live), each a list of its own.
constexpr int _nested_list_depth = 3;

struct _Entry_Reader {
    std::string_view url;
    std::string list_page;
    std::vector<std::string> reasons;  // for the null entries, in order
    size_t next_reason = 0;
    int64_t position = 0;
    bool first_youtube = false;
};

// Appends the entries of one list; the entries of a list inside it take their places in it, since
// downloading such a list's address as one item would fetch only its first media.
void _read_entries(simdjson::dom::array entries, int depth, _Entry_Reader& r, std::vector<Playlist_Entry>& out) {
    for (simdjson::dom::element el : entries) {
        simdjson::dom::object e;
        Playlist_Entry entry;
        if (el.get_object().get(e) == simdjson::SUCCESS) {
            simdjson::dom::array inner;
            if (depth < _nested_list_depth && _json_string(e, "_type") == "playlist" &&
                _array_member(e, "entries", inner)) {
                _read_entries(inner, depth + 1, r, out);
                continue;
            }
            entry = _read_entry(e, r.url, r.list_page, ++r.position);
            if (out.empty()) r.first_youtube = ytdlp_is_youtube_address(entry.url) || _is_youtube_extractor(e);
        } else {
            // An entry yt-dlp could not read keeps its place, so the positions stay right.
            ++r.position;
            entry.availability = Entry_Availability::Unavailable;
            if (r.next_reason < r.reasons.size()) entry.reason = r.reasons[r.next_reason++];
        }
        out.push_back(std::move(entry));
    }
}

void _evaluate_playlist(simdjson::dom::object root, std::string_view url, std::string_view output, int64_t generation,
                        Inspect_Outcome& o) {
    o.is_playlist = true;
    o.playlist_title = _json_string(root, "title", "Playlist");
    o.title = o.playlist_title;
    o.channel = _uploader(root);
    _Entry_Reader reader{url, _json_string(root, "webpage_url", url), _error_reasons(output)};
    simdjson::dom::array entries;
    if (_array_member(root, "entries", entries)) _read_entries(entries, 1, reader, o.entries);
    const bool first_youtube = reader.first_youtube;
    std::string first_id = o.entries.empty() ? std::string() : o.entries.front().id;
    o.thumb_key = !first_id.empty() ? first_id : _format_printf("pl_%" PRId64, generation);
    bool youtube = ytdlp_is_youtube_address(url) || _is_youtube_extractor(root) || first_youtube;
    o.thumb_url = thumbnail_url_for_video(first_id, _json_string(root, "thumbnail"), youtube);
}

}  // namespace

namespace {

bool _is_exception_text(std::string_view line) {
    const std::string_view head = line.substr(0, line.find(' '));
    return head.size() > 6 && (head.ends_with("Error:") || head.ends_with("Exception:"));
}

// The first rule the error, or failing that any line of the output, matches (last line first).
Hint _inspect_hint(std::string_view error, std::string_view output) {
    Hint h = hint_for(error);
    if (h.found()) return h;
    std::vector<std::string_view> lines;
    _each_line(output, [&](std::string_view l) { lines.push_back(l); });
    for (auto it = lines.rbegin(); it != lines.rend() && !h.found(); ++it) h = hint_for(*it);
    return h;
}

}  // namespace

std::string _inspect_error_message(std::string_view output, int exit_code) {
    // yt-dlp's last ERROR or usage line; else the exception a traceback ended with. Never the
    // JSON on stdout or the "null" a failed run prints there.
    std::string_view msg, exception;
    _each_line(output, [&](std::string_view line) {
        std::string_view reason = ytdlp_error_of_line(line);
        if (!reason.empty()) msg = reason;
        else if (_is_exception_text(line)) exception = line;
    });
    if (msg.empty()) msg = exception;
    if (msg.size() > ytdlp_inspect_error_max) {
        size_t cut = ytdlp_inspect_error_max;
        // Back up to the first byte of the character that would be split.
        while (cut > 0 && (static_cast<unsigned char>(msg[cut]) & 0xC0) == 0x80) --cut;
        msg = msg.substr(0, cut);
    }
    if (msg.empty()) return _format_printf("yt-dlp inspection failed (exit code %d)", exit_code);
    return std::string(msg);
}

std::string _inspect_first_warning(std::string_view output) {
    static constexpr std::string_view marker = "WARNING: ";
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = output.size();
        std::string_view line = output.substr(start, end - start);
        start = end + 1;
        if (line.substr(0, marker.size()) == marker) return std::string(_ytdlp_trim(line.substr(marker.size())));
    }
    return {};
}

// The JSON document starts at the first line that starts with '{': a warning before it may hold
// a brace too, now that warnings are no longer silenced.
static std::string_view _json_line(std::string_view output) {
    size_t at = 0;
    while (at < output.size()) {
        if (output[at] == '{') return output.substr(at);
        size_t next = output.find('\n', at);
        if (next == std::string_view::npos) break;
        at = next + 1;
    }
    return {};
}

static Inspect_Outcome _failed_run(std::string_view output, int exit_code) {
    std::string error = _inspect_error_message(output, exit_code);
    const Hint hint = _inspect_hint(error, output);
    return _fail(std::move(error), true, hint);
}

Inspect_Outcome _inspect_evaluate(int exit_code, std::string_view output, std::string_view url, bool full_playlist,
                                  int64_t generation) {
    std::string_view document = _json_line(output);
    if (document.empty()) return _failed_run(output, exit_code);

    simdjson::dom::parser parser;
    simdjson::padded_string json(document);
    simdjson::dom::element root;
    simdjson::error_code parsed = parser.parse(json).get(root);
    // Huge integers and undecodable bytes yt-dlp printed cost only those values, not the preview.
    simdjson::padded_string mended;
    if (parsed != simdjson::SUCCESS) {
        mended = simdjson::padded_string(_json_lenient_copy(document));
        parsed = parser.parse(mended).get(root);
    }
    if (parsed != simdjson::SUCCESS)
        return exit_code != 0 ? _failed_run(output, exit_code) : _fail("Failed to parse yt-dlp JSON metadata", false);
    simdjson::dom::object obj;
    if (root.get_object().get(obj) != simdjson::SUCCESS)
        return exit_code != 0 ? _failed_run(output, exit_code) : _fail("Unexpected yt-dlp JSON root", false);

    bool playlist = _json_string(obj, "_type") == "playlist";
    simdjson::dom::array entries;
    if (!playlist && _array_member(obj, "entries", entries) && entries.size() > 0 && _lists_playlist(url, full_playlist))
        playlist = true;
    // Under --ignore-errors yt-dlp exits 1 when it could not read an entry, yet the list it
    // printed is whole: that entry is shown as unavailable. Only a list is kept so.
    if (exit_code != 0 && !playlist) return _failed_run(output, exit_code);

    Inspect_Outcome o;
    if (playlist) _evaluate_playlist(obj, url, output, generation, o);
    else _evaluate_single(obj, url, generation, o);
    o.warning = _inspect_first_warning(output);
    return o;
}

void _inspect_publish_locked(Downloader& d, const Inspect_Outcome& o) {
    Staging& s = d.staging;
    if (o.failed) {
        s.state = Staging_State::Failed;
        _replace_str_yt(s.error, o.error);
        s.hint = o.hint;
        if (o.console_error) _append_console_locked(d, "[inspect] ERROR: " + o.error);
        return;
    }
    s.is_playlist = o.is_playlist;
    _replace_str_yt(s.warning, o.warning);
    if (!o.warning.empty()) _append_console_locked(d, "[inspect] WARNING: " + o.warning);
    _replace_str_yt(s.title, o.title);
    _replace_str_yt(s.channel, o.channel);
    _replace_str_yt(s.thumb_key, o.thumb_key);
    _replace_str_yt(s.thumb_url, o.thumb_url);
    if (o.is_playlist) {
        _replace_str_yt(s.playlist_title, o.playlist_title);
        s.entries = o.entries;
        s.state = Staging_State::Ready;
        const auto gone = std::count_if(o.entries.begin(), o.entries.end(),
                                        [](const Playlist_Entry& e) { return !ytdlp_entry_selectable(e); });
        std::string line = _format_printf("[inspect] Playlist ready: %s (%d entries", o.playlist_title.c_str(),
                                          static_cast<int>(o.entries.size()));
        if (gone > 0) line += _format_printf(", %d unavailable", static_cast<int>(gone));
        _append_console_locked(d, line + ")");
        return;
    }
    _replace_str_yt(s.video_id, o.video_id);
    s.duration = o.duration;
    s.view_count = o.view_count;
    _replace_str_yt(s.upload_date, o.upload_date);
    s.formats = o.formats;
    s.selected_format = 0;
    s.state = Staging_State::Ready;
    _append_console_locked(d, _format_printf("[inspect] Ready: %s (%d formats)", o.title.c_str(),
                                   static_cast<int>(o.formats.size())));
}

// ---------------------------------------------------------------------------------------------
// The worker and its start
// ---------------------------------------------------------------------------------------------

namespace {

bool _inspect_current_locked(const Downloader& d, int64_t generation) {
    return d.inspect_generation == generation && !d.shutting_down;
}

bool _inspect_stop_locked(const Downloader& d, int64_t generation) {
    return d.shutting_down || d.inspect_cancel || d.inspect_generation != generation;
}

// The last thing a worker does: mark its thread finished so the pump may join it.
void _inspect_finish(Downloader& d) {
    {
        std::lock_guard<std::mutex> hold(d.lock);
        d.inspect_thread_finished = true;
    }
    wake_post();  // the pump joins the thread; the preview may have changed
}

void _inspect_run(Inspect_Task& t) {
    Downloader& d = *t.downloader;
    Tracked_Process proc;
    if (!win_process_start(_build_inspect_args(t.ytdlp_path, t.url, t.full_playlist, t.cookie_browser, t.js_runtimes,
                                                t.options),
                           "", proc)) {
        std::lock_guard<std::mutex> hold(d.lock);
        if (_inspect_current_locked(d, t.generation)) {
            d.staging.state = Staging_State::Failed;
            _replace_str_yt(d.staging.error, "Failed to launch yt-dlp process");
        }
        return;
    }
    {
        std::unique_lock<std::mutex> hold(d.lock);
        if (_inspect_stop_locked(d, t.generation)) {
            hold.unlock();
            win_process_discard(proc);
            return;
        }
        d.inspect_process = proc;
        d.inspect_running = true;
    }

    std::string output;
    output.reserve(ytdlp_inspect_buffer_initial);
    char buf[ytdlp_inspect_read_size];
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(d.lock);
            if (_inspect_stop_locked(d, t.generation) && d.inspect_running) win_process_kill(d.inspect_process);
        }
        Process_Read_Result r = win_process_read(proc, buf, sizeof buf);
        output.append(buf, r.bytes);
        if (r.done) break;
        if (r.bytes == 0) win_process_wait_output(proc, 10);
    }
    int exit_code = win_process_wait(proc);

    {
        std::lock_guard<std::mutex> hold(d.lock);
        d.inspect_running = false;
        win_process_close(proc);
        d.inspect_process = Tracked_Process{};
        if (_inspect_stop_locked(d, t.generation)) return;
    }

    Inspect_Outcome outcome = _inspect_evaluate(exit_code, output, t.url, t.full_playlist, t.generation);
    std::string key, url;
    {
        std::lock_guard<std::mutex> hold(d.lock);
        if (!_inspect_current_locked(d, t.generation)) return;
        _inspect_publish_locked(d, outcome);
        if (!outcome.failed) {
            key = d.staging.thumb_key;
            url = d.staging.thumb_url;
        }
    }
    if (t.thumbnails && !key.empty() && !url.empty()) thumbnail_cache_request(*t.thumbnails, key, url);
}

}  // namespace

bool _inspect_playlist_hint(std::string_view url) {
    std::string low = ascii_lower(url);
    return low.find("list=") != std::string::npos || low.find("/playlist") != std::string::npos;
}

std::vector<std::string> _build_inspect_args(std::string_view ytdlp_path, std::string_view url, bool full_playlist,
                                             Cookie_Browser cookie_browser, std::string_view js_runtimes,
                                             const Download_Options& options) {
    std::vector<std::string> args{std::string(ytdlp_path)};
    _append_engine_args(args, js_runtimes);
    // Always flat: a page, feed or channel with several media is listed from its own page alone
    // (one request, not one or two per entry), and a dead entry cannot fail the list. A single
    // video is read whole all the same; --no-playlist keeps a watch address with a list to its video.
    args.insert(args.end(), {"--dump-single-json", "--flat-playlist", "--ignore-errors"});
    if (!_lists_playlist(url, full_playlist)) args.push_back("--no-playlist");
    _append_cookie_args(args, cookie_browser, options);
    _append_network_args(args, options);
    args.push_back("--");
    args.push_back(_sanitize_url(url));
    return args;
}

void _inspect_worker_proc(Inspect_Task* task) {
    Downloader& d = *task->downloader;
    _inspect_run(*task);
    delete task;
    _inspect_finish(d);
}

void ytdlp_start_inspect(Downloader& d, Engine& engine, const Config& cfg, Thumbnail_Cache* thumbnails,
                         std::string_view address, bool full_playlist) {
    std::string url = _sanitize_url(address);
    if (url.empty()) return;
    Engine_Snapshot snap = engine_get_snapshot(engine);

    std::thread previous;
    {
        std::lock_guard<std::mutex> hold(d.lock);
        d.inspect_generation += 1;
        d.inspect_cancel = true;
        if (d.inspect_running) win_process_kill(d.inspect_process);
        previous = std::move(d.inspect_thread);
        d.inspect_thread_finished = false;
    }
    // The superseded child was just killed, so this join is short.
    if (previous.joinable()) previous.join();

    std::string id = _youtube_video_id(url);
    bool hint = _inspect_playlist_hint(url);

    std::string thumb_url;
    bool started = false;
    {
        std::lock_guard<std::mutex> hold(d.lock);
        if (d.shutting_down) return;
        Staging& s = d.staging;
        _free_staging_locked(s);
        d.inspect_cancel = false;
        _replace_str_yt(s.url, url);
        _replace_str_yt(s.video_id, id);
        s.playlist_hint = hint;
        s.preset = cfg.default_preset;
        s.match_source_format = cfg.match_source_format;
        s.embed_thumbnail = cfg.embed_thumbnail;
        s.embed_subtitles = cfg.embed_subtitles;
        s.sponsorblock_skip = cfg.sponsorblock_skip;
        if (!snap.ytdlp_found || snap.ytdlp_path.empty()) {
            s.state = Staging_State::Failed;
            _replace_str_yt(s.error, _engine_sources().ytdlp_file +
                                         " is not installed. Click Install Engine above to download it.");
            return;
        }
        s.state = Staging_State::Inspecting;
        if (!id.empty()) {
            thumb_url = thumbnail_url_for_video(id, "", ytdlp_is_youtube_address(url));
            _replace_str_yt(s.thumb_key, id);
            _replace_str_yt(s.thumb_url, thumb_url);
        }
        _append_console_locked(d, "[inspect] Inspecting " + url);

        auto* task = new Inspect_Task{&d,         thumbnails,         d.inspect_generation,         url,
                                      snap.ytdlp_path, cfg.cookie_browser, full_playlist, engine_js_runtimes_arg(snap),
                                      cfg.options};
        try {
            d.inspect_thread = std::thread(_inspect_worker_proc, task);
            d.inspect_thread_finished = false;
            started = true;
        } catch (const std::system_error&) {
            delete task;
            s.state = Staging_State::Failed;
            _replace_str_yt(s.error, "Failed to start inspection thread");
        }
    }
    if (started && thumbnails && !id.empty() && !thumb_url.empty()) thumbnail_cache_request(*thumbnails, id, thumb_url);
}

void ytdlp_clear_staging(Downloader& d) {
    std::lock_guard<std::mutex> hold(d.lock);
    d.inspect_generation += 1;
    d.inspect_cancel = true;
    if (d.inspect_running) win_process_kill(d.inspect_process);
    _free_staging_locked(d.staging);
}

}  // namespace vantle
