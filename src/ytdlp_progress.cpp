// Output parsing of a download run: marker lines, progress records, post-processor and error
// lines, speed smoothing and sampling; and the per-frame easing of the displayed progress.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "ytdlp.h"
#include "ytdlp_log.h"

namespace vantle {

namespace {

constexpr int _prog_fields = 12;  // fields after "VNPROG|"; the last one takes the rest of the line
constexpr int64_t _clock_unread = INT64_MIN;

// Sizes come from the server (Content-Length); a hostile one must not overflow the sums.
int64_t _sat_add(int64_t a, int64_t b) {
    if (b > 0 && a > INT64_MAX - b) return INT64_MAX;
    if (b < 0 && a < INT64_MIN - b) return INT64_MIN;
    return a + b;
}

// yt-dlp prints NA for a missing value; None and N/A appear too.
bool _is_missing_word(std::string_view s) { return s == "NA" || s == "None" || s == "N/A"; }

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

// Accepts one leading '+', which from_chars does not.
std::string_view _drop_plus(std::string_view s) {
    if (s.size() > 1 && s.front() == '+' && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
    return s;
}

// Exact powers of ten: a mantissa below 2^53 divided by one of these is correctly rounded, so
// the quotient is the very double from_chars gives for the same digits.
constexpr double _pow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

bool _is_digit(char c) { return c >= '0' && c <= '9'; }

// The plain forms records carry ("1024", "-3", "6959760.0", "0.1"): a sign, at most 15 digits,
// one optional point. Anything else (exponents, more digits, words) is left to from_chars.
bool _fast_decimal(std::string_view s, double& out) {
    size_t i = 0;
    const bool negative = !s.empty() && s[0] == '-';
    if (negative) i = 1;
    if (i >= s.size() || !_is_digit(s[i])) return false;
    uint64_t mantissa = 0;
    int digits = 0, fraction = -1;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (_is_digit(c)) {
            if (++digits > 15) return false;
            mantissa = mantissa * 10 + uint64_t(c - '0');
            if (fraction >= 0) ++fraction;
        } else if (c == '.' && fraction < 0) {
            fraction = 0;
        } else {
            return false;
        }
    }
    const double v = double(mantissa) / _pow10[fraction > 0 ? fraction : 0];
    out = negative ? -v : v;
    return true;
}

// Digits only (an optional '-'), at most 18 of them: the value from_chars gives, without it.
bool _fast_int(std::string_view s, int64_t& out) {
    size_t i = !s.empty() && s[0] == '-' ? 1 : 0;
    if (i >= s.size() || s.size() - i > 18) return false;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (!_is_digit(s[i])) return false;
        v = v * 10 + (s[i] - '0');
    }
    out = s[0] == '-' ? -v : v;
    return true;
}

Float_Field _parse_finite(std::string_view s) {
    s = _drop_plus(s);
    double v = 0.0;
    if (_fast_decimal(s, v)) return {v, true};
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size() || !std::isfinite(v)) return {};
    return {v, true};
}

// Fields the record does not reach stay empty, which every reader below takes as missing.
struct Prog_Fields {
    std::string_view f[_prog_fields];
};

Prog_Fields _split_progress(std::string_view rest) {
    Prog_Fields out;
    int n = 0;
    size_t start = 0;
    // One pass over the short fields; a library search per field costs more than it finds.
    for (size_t i = 0; i < rest.size() && n < _prog_fields - 1; ++i) {
        if (rest[i] != '|') continue;
        out.f[n++] = rest.substr(start, i - start);
        start = i + 1;
    }
    // The file name is last, so any '|' inside it stays in this final field.
    out.f[n] = rest.substr(start);
    return out;
}

void _parse_progress_record(Queue_Item& item, std::string_view rest, int64_t now_ns) {
    const Prog_Fields p = _split_progress(rest);

    std::string_view name = _ytdlp_trim(p.f[11]);
    // The stream being downloaded names itself in every record: only a new name needs the checks
    // (current_file never holds a side file).
    if (!name.empty() && name != item.current_file && !_is_missing_word(name)) {
        // Subtitles, thumbnails and info files do not move progress.
        if (_is_side_file(name)) return;
        {
            if (!item.current_file.empty()) {
                item.done_bytes = _sat_add(item.done_bytes, std::max(item.stream_bytes, item.stream_total));
                item.stream_index += 1;
                item.stream_bytes = 0;
                item.stream_total = 0;
            }
            _replace_str_yt(item.current_file, name);
            // A file that was there already gives only a finished record without bytes: not ours.
            if (_ytdlp_trim(p.f[6]) != "finished" || !_is_missing_word(_ytdlp_trim(p.f[1])))
                _note_stream_file_locked(item, name);
        }
    }
    if (item.stream_index == 0) {
        std::string_view vcodec = _ytdlp_trim(p.f[9]);
        std::string_view acodec = _ytdlp_trim(p.f[10]);
        if (!vcodec.empty() && vcodec != "none" && vcodec != "NA" && vcodec != "None" && acodec == "none")
            item.video_only_first = true;
    }

    Int_Field downloaded = _parse_int_field(p.f[1]);
    downloaded.ok = downloaded.ok && downloaded.value >= 0;
    Int_Field total = _parse_int_field(p.f[2]);
    total.ok = total.ok && total.value > 0;
    Int_Field estimate = _parse_int_field(p.f[3]);
    estimate.ok = estimate.ok && estimate.value > 0;
    std::string_view pct = _ytdlp_trim(p.f[0]);
    if (pct.ends_with('%')) pct.remove_suffix(1);
    // Space before the '%' is trimmed by the field parser.
    while (!pct.empty() && (pct.front() == '~' || pct.front() == ' ')) pct.remove_prefix(1);
    const Float_Field percent = _parse_float_field(pct);
    Int_Field frag_index = _parse_int_field(p.f[7]);
    frag_index.ok = frag_index.ok && frag_index.value >= 0;
    Int_Field frag_count = _parse_int_field(p.f[8]);
    frag_count.ok = frag_count.ok && frag_count.value > 0;
    const bool finished = _ytdlp_trim(p.f[6]) == "finished";
    // A file that is there already gives one finished record without a byte count (the quiet
    // output of older builds has no "has already been downloaded" line).
    if (finished && _is_missing_word(_ytdlp_trim(p.f[1])) && item.stream_bytes == 0 && item.done_bytes == 0)
        item.already_downloaded = true;

    bool have_fraction = true;
    double fraction = 0.0;
    if (downloaded.ok && total.ok)
        fraction = static_cast<double>(downloaded.value) / static_cast<double>(total.value);
    else if (frag_index.ok && frag_count.ok && frag_count.value >= 2)
        fraction = static_cast<double>(frag_index.value) / static_cast<double>(frag_count.value);
    else if (percent.ok)
        fraction = percent.value / 100.0;
    else if (downloaded.ok && estimate.ok)
        fraction = static_cast<double>(downloaded.value) / static_cast<double>(estimate.value);
    else
        have_fraction = false;
    if (finished) {
        have_fraction = true;
        fraction = 1.0;
    }
    if (have_fraction) {
        fraction = std::clamp(fraction, 0.0, 1.0);
        // The video stream counts for 88 per cent of the run, the audio stream after it for the rest.
        if (item.video_only_first) fraction = item.stream_index == 0 ? 0.88 * fraction : 0.88 + 0.12 * fraction;
        const float overall = std::clamp(static_cast<float>(fraction), 0.0f, 1.0f);
        item.progress = std::max(item.progress, overall);
    }

    if (downloaded.ok) item.stream_bytes = std::max(item.stream_bytes, downloaded.value);
    if (total.ok)
        item.stream_total = total.value;
    else if (estimate.ok)
        item.stream_total = std::max(item.stream_total, estimate.value);
    if (finished) item.stream_total = std::max(item.stream_total, item.stream_bytes);
    item.downloaded_bytes = _sat_add(item.done_bytes, item.stream_bytes);
    item.total_bytes = std::max(_sat_add(item.done_bytes, item.stream_total), item.downloaded_bytes);

    const Float_Field s = _parse_float_field(p.f[4]);
    if (s.ok && s.value >= 0) {
        item.speed = item.speed > 0 ? 0.72 * item.speed + 0.28 * s.value : s.value;
        if (now_ns == _clock_unread) now_ns = ytdlp_now_ns();
        // A clock set back counts as time passed, or sampling would stall until it catches up.
        const int64_t since = now_ns - item.last_sample_time;
        if (item.speed_history_count == 0 || since >= ytdlp_speed_sample_interval_ns || since < 0) {
            _push_speed_sample(item, static_cast<float>(std::min(item.speed / 1048576.0, 1e30)));
            item.last_sample_time = now_ns;
        }
    }
    const Int_Field eta = _parse_int_field(p.f[5]);
    if (eta.ok && eta.value >= 0) item.eta = eta.value;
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

Int_Field _parse_int_field(std::string_view text) {
    std::string_view s = _ytdlp_trim(text);
    if (s.empty() || _is_missing_word(s)) return {};
    std::string_view digits = _drop_plus(s);
    int64_t v = 0;
    if (_fast_int(digits, v)) return {v, true};
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (ec == std::errc() && ptr == digits.data() + digits.size()) return {v, true};
    const Float_Field f = _parse_finite(s);
    // Beyond the 64-bit range a truncation has no value; treat it as unreadable.
    if (!f.ok || !(std::fabs(f.value) < 9.2e18)) return {};
    return {static_cast<int64_t>(std::trunc(f.value)), true};
}

Float_Field _parse_float_field(std::string_view text) {
    std::string_view s = _ytdlp_trim(text);
    if (s.empty() || _is_missing_word(s)) return {};
    return _parse_finite(s);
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
