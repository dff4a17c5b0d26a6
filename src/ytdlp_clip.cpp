// Clip ranges typed on the staging card: reading "[[H:]M:]S[.f]" times, the checks made before a
// range is queued, and the range as it appears in a file name and in yt-dlp's section argument.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ytdlp.h"

namespace vantle {

namespace {

// One field of a time: digits, and for the last field an optional fraction.
bool _take_field(std::string_view s, bool last, double& out) {
    if (s.empty() || s.size() > 12) return false;
    double value = 0;
    size_t i = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) value = value * 10 + (s[i] - '0');
    if (i == 0) return false;
    if (i < s.size()) {
        if (!last || s[i] != '.' || i + 1 == s.size()) return false;
        double scale = 0.1;
        for (++i; i < s.size(); ++i) {
            if (s[i] < '0' || s[i] > '9') return false;
            value += (s[i] - '0') * scale;
            scale /= 10;
        }
    }
    out = value;
    return true;
}

// Seconds with at most three decimals, without trailing zeros ("30", "30.5").
std::string _seconds_text(double seconds) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.3f", seconds);
    std::string text = buf;
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

}  // namespace

Clip_Time ytdlp_parse_clip_time(std::string_view text) {
    Clip_Time t;
    std::string_view s = _ytdlp_trim(text);
    if (s.empty()) {
        t.ok = true;
        t.empty = true;
        return t;
    }
    double fields[3] = {};
    int n = 0;
    for (;;) {
        size_t colon = s.find(':');
        if (n == 3) return t;
        if (!_take_field(s.substr(0, colon), colon == std::string_view::npos, fields[n])) return t;
        ++n;
        if (colon == std::string_view::npos) break;
        s.remove_prefix(colon + 1);
    }
    // Minutes and seconds after a larger unit stay below sixty, as on a clock.
    for (int i = 1; i < n; ++i)
        if (fields[i] >= 60) return t;
    double seconds = 0;
    for (int i = 0; i < n; ++i) seconds = seconds * 60 + fields[i];
    t.ok = true;
    t.seconds = seconds;
    return t;
}

Clip_Check ytdlp_check_clip(std::string_view from, std::string_view to, int64_t duration) {
    const Clip_Time a = ytdlp_parse_clip_time(from);
    const Clip_Time b = ytdlp_parse_clip_time(to);
    if (!a.ok) return Clip_Check::Bad_From;
    if (!b.ok) return Clip_Check::Bad_To;
    if (a.empty && b.empty) return Clip_Check::None;
    if (!b.empty && b.seconds <= (a.empty ? 0.0 : a.seconds)) return Clip_Check::Not_Ordered;
    if (duration > 0 && !a.empty && a.seconds >= static_cast<double>(duration)) return Clip_Check::Past_End;
    if (duration > 0 && !b.empty && b.seconds > static_cast<double>(duration)) return Clip_Check::Past_End;
    return Clip_Check::Ok;
}

Clip_Check ytdlp_check_staging_clip(const Staging& staging) {
    const std::string_view from(staging.trim_from, strnlen(staging.trim_from, ytdlp_trim_text_size));
    const std::string_view to(staging.trim_to, strnlen(staging.trim_to, ytdlp_trim_text_size));
    return ytdlp_check_clip(from, to, staging.is_playlist ? 0 : staging.duration);
}

bool ytdlp_clip_refused(Clip_Check check) { return check != Clip_Check::None && check != Clip_Check::Ok; }

std::string ytdlp_clip_name_time(double seconds) {
    const int64_t whole = static_cast<int64_t>(std::floor(seconds));
    const int64_t h = whole / 3600, m = (whole / 60) % 60;
    const double s = seconds - static_cast<double>(h * 3600 + m * 60);
    std::string sec = _seconds_text(s);
    if (s < 10) sec.insert(sec.begin(), '0');
    char buf[64];
    if (h > 0) std::snprintf(buf, sizeof buf, "%lldh%02lldm%ss", static_cast<long long>(h), static_cast<long long>(m), sec.c_str());
    else std::snprintf(buf, sizeof buf, "%lldm%ss", static_cast<long long>(m), sec.c_str());
    return buf;
}

std::string _clip_name_tag(std::string_view from, std::string_view to) {
    const Clip_Time a = ytdlp_parse_clip_time(from);
    const Clip_Time b = ytdlp_parse_clip_time(to);
    if (!a.ok || !b.ok || (a.empty && b.empty)) return {};
    return ytdlp_clip_name_time(a.empty ? 0.0 : a.seconds) + "-" + (b.empty ? "end" : ytdlp_clip_name_time(b.seconds));
}

std::string _clip_section_arg(std::string_view from, std::string_view to) {
    const Clip_Time a = ytdlp_parse_clip_time(from);
    const Clip_Time b = ytdlp_parse_clip_time(to);
    if (a.empty && b.empty) return {};
    // Unreadable text goes to yt-dlp as typed, so its own message names the fault.
    const bool typed = !a.ok || !b.ok;
    std::string arg = "*";
    arg += typed ? std::string(_ytdlp_trim(from)) : _seconds_text(a.empty ? 0.0 : a.seconds);
    arg += '-';
    arg += typed ? std::string(_ytdlp_trim(to)) : b.empty ? std::string("inf") : _seconds_text(b.seconds);
    return arg;
}

}  // namespace vantle
