// Output parsing of a download run: marker lines, progress records, post-processor and error
// lines, speed smoothing and sampling; and the per-frame easing of the displayed progress.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "ytdlp.h"
#include "ytdlp_log.h"

namespace vantle {

namespace {

constexpr int64_t _clock_unread = INT64_MIN;

// Sizes come from the server (Content-Length); a hostile one must not overflow the sums.
int64_t _sat_add(int64_t a, int64_t b) {
    if (b > 0 && a > INT64_MAX - b) return INT64_MAX;
    if (b < 0 && a < INT64_MIN - b) return INT64_MIN;
    return a + b;
}

bool _ieq_suffix(std::string_view s, std::string_view lower_suffix) {
    if (s.size() < lower_suffix.size()) return false;
    s = s.substr(s.size() - lower_suffix.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower_suffix[i]) return false;
    }
    return true;
}

// The stream being downloaded names itself in every record: only a new name needs the checks
// (current_file never holds a side file). False for a side file's record, which moves nothing.
bool _take_stream_name(Queue_Item& item, const Progress_Fields& r) {
    std::string_view name = _ytdlp_trim(r.name);
    if (name.empty() || name == item.current_file || _is_missing_value(name)) return true;
    // Subtitles, thumbnails and info files do not move progress.
    if (_is_side_file(name)) return false;
    if (!item.current_file.empty()) {
        item.done_bytes = _sat_add(item.done_bytes, std::max(item.stream_bytes, item.stream_total));
        item.stream_index += 1;
        item.stream_bytes = 0;
        item.stream_total = 0;
    }
    _replace_str_yt(item.current_file, name);
    // A file that was there already gives only a finished record without bytes: not ours.
    if (_ytdlp_trim(r.status) != "finished" || !_is_missing_value(r.downloaded_text)) _note_stream_file_locked(item, name);
    return true;
}

// The first of the record's sources that gives a fraction: bytes of the total, fragments, the
// printed percentage, bytes of the estimate.
bool _record_fraction(const Progress_Fields& r, double& fraction) {
    const bool downloaded = r.downloaded.ok && r.downloaded.value >= 0;
    if (downloaded && r.total.ok && r.total.value > 0) {
        fraction = static_cast<double>(r.downloaded.value) / static_cast<double>(r.total.value);
        return true;
    }
    if (r.frag_index.ok && r.frag_index.value >= 0 && r.frag_count.ok && r.frag_count.value >= 2) {
        fraction = static_cast<double>(r.frag_index.value) / static_cast<double>(r.frag_count.value);
        return true;
    }
    // Read only here: most records have their fraction before this.
    const Float_Field percent = _percent_field(r.percent_text);
    if (percent.ok) {
        fraction = percent.value / 100.0;
        return true;
    }
    if (downloaded && r.estimate.ok && r.estimate.value > 0) {
        fraction = static_cast<double>(r.downloaded.value) / static_cast<double>(r.estimate.value);
        return true;
    }
    return false;
}

void _take_speed(Queue_Item& item, const Float_Field& s, int64_t now_ns) {
    if (!s.ok || s.value < 0) return;
    item.speed = item.speed > 0 ? 0.72 * item.speed + 0.28 * s.value : s.value;
    if (now_ns == _clock_unread) now_ns = ytdlp_now_ns();
    // A clock set back counts as time passed, or sampling would stall until it catches up.
    const int64_t since = now_ns - item.last_sample_time;
    if (item.speed_history_count == 0 || since >= ytdlp_speed_sample_interval_ns || since < 0) {
        _push_speed_sample(item, static_cast<float>(std::min(item.speed / 1048576.0, 1e30)));
        item.last_sample_time = now_ns;
    }
}

void _take_sizes(Queue_Item& item, const Progress_Fields& r, bool finished) {
    if (r.downloaded.ok && r.downloaded.value >= 0) item.stream_bytes = std::max(item.stream_bytes, r.downloaded.value);
    if (r.total.ok && r.total.value > 0)
        item.stream_total = r.total.value;
    else if (r.estimate.ok && r.estimate.value > 0)
        item.stream_total = std::max(item.stream_total, r.estimate.value);
    if (finished) item.stream_total = std::max(item.stream_total, item.stream_bytes);
    item.downloaded_bytes = _sat_add(item.done_bytes, item.stream_bytes);
    item.total_bytes = std::max(_sat_add(item.done_bytes, item.stream_total), item.downloaded_bytes);
}

void _parse_progress_record(Queue_Item& item, std::string_view rest, int64_t now_ns) {
    const Progress_Fields r = _read_progress_record(rest);
    if (!_take_stream_name(item, r)) return;
    if (item.stream_index == 0) {
        std::string_view vcodec = _ytdlp_trim(r.vcodec);
        std::string_view acodec = _ytdlp_trim(r.acodec);
        if (!vcodec.empty() && vcodec != "none" && vcodec != "NA" && vcodec != "None" && acodec == "none")
            item.video_only_first = true;
    }
    const bool finished = _ytdlp_trim(r.status) == "finished";
    // A file that is there already gives one finished record without a byte count (the quiet
    // output of older builds has no "has already been downloaded" line).
    if (finished && _is_missing_value(r.downloaded_text) && item.stream_bytes == 0 && item.done_bytes == 0)
        item.already_downloaded = true;

    double fraction = 1.0;
    if (finished || _record_fraction(r, fraction)) {
        if (finished) fraction = 1.0;
        fraction = std::clamp(fraction, 0.0, 1.0);
        // The video stream counts for 88 per cent of the run, the audio stream after it for the rest.
        if (item.video_only_first) fraction = item.stream_index == 0 ? 0.88 * fraction : 0.88 + 0.12 * fraction;
        const float overall = std::clamp(static_cast<float>(fraction), 0.0f, 1.0f);
        item.progress = std::max(item.progress, overall);
    }
    _take_sizes(item, r, finished);
    _take_speed(item, r.speed, now_ns);
    if (r.eta.ok && r.eta.value >= 0) item.eta = r.eta.value;
    if (item.status == Item_Status::Queued) item.status = Item_Status::Downloading;
}

// Stores the value trimmed; an empty one leaves the field as it is.
void _take_text(std::string& field, std::string_view value) {
    value = _ytdlp_trim(value);
    if (!value.empty()) _replace_str_yt(field, value);
}

// Marker values ("VNTITLE:", "VNUPLOADER:", "VNID:"): the same, and never a missing-value word.
void _take_marker_text(std::string& field, std::string_view value) {
    value = _ytdlp_trim(value);
    if (value != "NA" && value != "None") _take_text(field, value);
}

bool _is_postprocessor_line(std::string_view line) {
    static constexpr std::string_view prefixes[] = {
        "[Merger]", "[ExtractAudio]", "[EmbedThumbnail]", "[EmbedSubtitle]", "[ModifyChapters]", "[VideoRemuxer]",
        "[Fixup",
    };
    for (std::string_view p : prefixes)
        if (line.starts_with(p)) return true;
    return false;
}

void _parse_other_line(Queue_Item& item, std::string_view line) {
    if (_is_postprocessor_line(line) &&
        (item.status == Item_Status::Queued || item.status == Item_Status::Downloading ||
         item.status == Item_Status::Merging)) {
        item.status = Item_Status::Merging;
        item.progress = 1.0f;
        item.display_progress = 1.0f;
    }
    constexpr std::string_view merge = "[Merger] Merging formats into \"";
    constexpr std::string_view extract = "[ExtractAudio] Destination: ";
    constexpr std::string_view destination = "[download] Destination: ";
    constexpr std::string_view already = " has already been downloaded";
    if (line.starts_with(merge) && line.ends_with('"')) {
        if (line.size() > merge.size()) {
            std::string_view target = line.substr(merge.size(), line.size() - merge.size() - 1);
            if (!target.empty()) _replace_str_yt(item.output_path, target);
        }
    } else if (line.starts_with(extract)) {
        _take_text(item.output_path, line.substr(extract.size()));
    } else if (line.starts_with(destination)) {
        const std::string_view path = _ytdlp_trim(line.substr(destination.size()));
        _note_stream_file_locked(item, path);
        if (item.output_path.empty()) _take_text(item.output_path, path);
    } else if (line.starts_with(destination.substr(0, 11)) && line.ends_with(already)) {
        item.already_downloaded = true;
        _take_text(item.output_path, line.substr(11, line.size() - 11 - already.size()));
    } else {
        std::string_view reason = ytdlp_error_of_line(line);
        if (!reason.empty()) _take_text(item.error, reason);
    }
}

void _parse_line(Queue_Item& item, std::string_view raw, int64_t now_ns) {
    const std::string_view line = _ytdlp_trim(raw);
    if (line.empty()) return;
    if (line.starts_with("VNPROG|")) {
        // A record replaces the one before it: the figures are on the card, and a log of
        // hundreds of records per item would hold nothing else.
        _replace_str_yt(item.progress_record, line);
        _parse_progress_record(item, line.substr(7), now_ns);
        return;
    }
    _append_output_line_locked(item, line);

    if (line.starts_with("VNFILE|")) {
        _take_text(item.output_path, line.substr(7));
    } else if (line.starts_with("VNNAME|")) {
        _take_text(item.planned_path, line.substr(7));
    } else if (line.starts_with("VNTITLE:")) {
        _take_marker_text(item.title, line.substr(8));
    } else if (line.starts_with("VNUPLOADER:")) {
        _take_marker_text(item.channel, line.substr(11));
    } else if (line.starts_with("VNDUR:")) {
        const Int_Field dur = _parse_int_field(line.substr(6));
        if (dur.ok && dur.value > 0) item.duration = dur.value;
    } else if (line.starts_with("VNID:")) {
        // An id once known is never replaced.
        if (item.video_id.empty()) _take_marker_text(item.video_id, line.substr(5));
    } else {
        _parse_other_line(item, line);
    }
}

}  // namespace

std::string_view ytdlp_error_of_line(std::string_view line) {
    line = _ytdlp_trim(line);
    constexpr std::string_view error = "ERROR:";
    if (line.starts_with(error)) {
        std::string_view rest = _ytdlp_trim(line.substr(error.size()));
        // Some messages arrive with the prefix twice.
        while (rest.starts_with(error)) rest = _ytdlp_trim(rest.substr(error.size()));
        return rest;
    }
    // The option parser's line: "<program>: error: <reason>", the program being yt-dlp under
    // whatever name it was started by (yt-dlp, yt-dlp.exe, __main__.py, yt_dlp).
    const size_t at = line.find(": error: ");
    if (at == std::string_view::npos || at == 0 || at > 64) return {};
    const std::string_view program = line.substr(0, at);
    if (program.find(' ') != std::string_view::npos) return {};
    if (program.find("yt-dlp") == std::string_view::npos && program.find("yt_dlp") == std::string_view::npos &&
        program.find("__main__") == std::string_view::npos)
        return {};
    return line;
}

bool _is_side_file(std::string_view path) {
    while (_ieq_suffix(path, ".part") || _ieq_suffix(path, ".ytdl")) path.remove_suffix(5);
    static constexpr std::string_view side[] = {
        ".vtt", ".srt", ".ass", ".lrc", ".ttml", ".jpg", ".jpeg", ".png", ".webp", ".json", ".description",
    };
    for (std::string_view suffix : side)
        if (_ieq_suffix(path, suffix)) return true;
    return false;
}

void _push_speed_sample(Queue_Item& item, float mib_per_second) {
    item.speed_history[item.speed_history_head] = std::max(mib_per_second, 0.0f);
    item.speed_history_head = (item.speed_history_head + 1) % ytdlp_speed_history_slots;
    if (item.speed_history_count < ytdlp_speed_history_slots) item.speed_history_count += 1;
}

int64_t ytdlp_now_ns() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

void ytdlp_parse_progress_line(Queue_Item& item, std::string_view raw) { _parse_line(item, raw, _clock_unread); }

void ytdlp_parse_progress_line_at(Queue_Item& item, std::string_view raw, int64_t now_ns) {
    _parse_line(item, raw, now_ns);
}

void ytdlp_smooth_progress(Downloader& d, double dt_seconds) {
    const double dt = std::isfinite(dt_seconds) ? std::clamp(dt_seconds, 0.001, 0.1) : 0.001;
    const float a = static_cast<float>(1.0 - std::exp(-10.0 * dt));
    std::lock_guard<std::mutex> hold(d.lock);
    for (Queue_Item* item : d.queue) {
        switch (item->status) {
            case Item_Status::Merging:
            case Item_Status::Completed: item->display_progress = 1.0f; break;
            case Item_Status::Queued: item->display_progress = 0.0f; break;
            case Item_Status::Downloading: {
                float v = item->display_progress + (item->progress - item->display_progress) * a;
                if (item->progress - v < 0.001f) v = item->progress;
                v = std::clamp(v, 0.0f, 1.0f);
                item->display_progress = std::max(item->display_progress, v);
                break;
            }
            case Item_Status::Failed:
            case Item_Status::Cancelled: break;
        }
    }
}

}  // namespace vantle
