// Reading the tools' versions and judging them: yt-dlp's date versions and their age, Deno's
// semantic version against the oldest one yt-dlp accepts, and the release tag in a redirect.
#include <charconv>
#include <ctime>

#include "engine.h"

namespace vantle {

namespace {

// Reads the unsigned decimal number at the front of s: digits only (from_chars would also take a
// minus sign).
bool _take_number(std::string_view& s, int& out) {
    // Also keeps an empty view away from from_chars.
    if (s.empty() || s.front() < '0' || s.front() > '9') return false;
    // A number too large for int is reported through ec, and the view is then left as it was.
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    if (ec != std::errc() || ptr == s.data()) return false;
    // The digits are cut off the caller's view, so calls to _take_number and _take_dot can be
    // chained across "2024.08.06".
    s.remove_prefix(static_cast<size_t>(ptr - s.data()));
    return true;
}

bool _take_dot(std::string_view& s) {
    if (s.empty() || s.front() != '.') return false;
    s.remove_prefix(1);
    return true;
}

std::string_view _trim_view(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Days since 1970-01-01 of a civil date (Howard Hinnant's algorithm).
long _days_from_civil(int y, int m, int d) {
    // January and February count as the end of the year before, which puts the leap day last in
    // the year.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to round down: year -1
    // belongs to era -1, not 0.
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    // Day of a year that starts on 1 March: 1 April gives (153 * 1 + 2) / 5 + 1 - 1 = 31, and 1
    // January gives 306.
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 shifts the count to 1970. For 1970-01-01,
    // era is 4 and doe 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

// Splits the packed form again: 20240229 gives 2024, 2 and 29.
long _days_of_stamp(int stamp) { return _days_from_civil(stamp / 10000, stamp / 100 % 100, stamp % 100); }

}  // namespace

// Packs a date version into one int that sorts like the date: "2024.08.06" becomes 20240806.
// Returns 0 for anything else. A nightly's time part is dropped, so two builds of the same day
// compare as equal.
int engine_version_stamp(std::string_view version) {
    std::string_view s = _trim_view(version);
    int year = 0, month = 0, day = 0;
    if (!_take_number(s, year) || !_take_dot(s) || !_take_number(s, month) || !_take_dot(s) ||
        !_take_number(s, day))
        return 0;
    // Nightly builds add ".HHMMSS"; anything else glued on means this is not a date version.
    if (!s.empty() && s.front() != '.' && s.front() != '-' && s.front() != '+' && s.front() != ' ') return 0;
    // The limits keep each part within its digits, and the largest stamp, 99991231, fits an int.
    if (year < 2000 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return 0;
    return year * 10000 + month * 100 + day;
}

// Packs "2.3.1" into 20301 for plain comparison. Failure is -1 and not 0, because 0.0.0 packs to
// 0. Text after the patch number is ignored.
int engine_deno_version_number(std::string_view version) {
    std::string_view s = _trim_view(version);
    int major = 0, minor = 0, patch = 0;
    if (!_take_number(s, major) || !_take_dot(s) || !_take_number(s, minor) || !_take_dot(s) ||
        !_take_number(s, patch))
        return -1;
    // A part above 99 would spill into the next one: 1.100.0 would come out as 20000, the same as
    // 2.0.0.
    if (minor > 99 || patch > 99 || major > 9999) return -1;
    return major * 10000 + minor * 100 + patch;
}

// Takes the second word of a line such as "deno 2.1.4 (stable)", giving "2.1.4", or "" when the
// line starts differently or the word is no version.
std::string engine_deno_version_token(std::string_view first_line) {
    std::string_view s = _trim_view(first_line);
    static constexpr std::string_view prefix = "deno ";
    if (s.substr(0, prefix.size()) != prefix) return {};
    s.remove_prefix(prefix.size());
    // Without a further space, find gives npos and substr takes the whole rest.
    std::string_view token = s.substr(0, s.find(' '));
    if (engine_deno_version_number(token) < 0) return {};
    return std::string(token);
}

// Positive when b is the later day: from 20240228 to 20240301 is 2. Both arguments must be real
// stamps, not the 0 that marks a failed reading.
int engine_days_between(int a_stamp, int b_stamp) {
    return static_cast<int>(_days_of_stamp(b_stamp) - _days_of_stamp(a_stamp));
}

int engine_today_stamp() {
    // Civil date of the day count (the inverse of _days_from_civil), so no C time call is needed.
    const long z = static_cast<long>(std::time(nullptr) / 86400) + 719468;
    // Rounds down for negative counts as well. The day count is in UTC, so the date changes at UTC
    // midnight.
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    // Takes out the leap days before dividing by 365, which keeps the year within 0 to 399 even on
    // an era's last day.
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, so 10 and 11 are January and February, which get their
    // calendar year back below. With z = 719468, doy is 306 and mp 10, giving 1 January 1970.
    const long mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int y = static_cast<int>(yoe + era * 400 + (m <= 2));
    return y * 10000 + m * 100 + d;
}

// Judges by the newest release when it is known, and otherwise by age, with a recent installation
// counting in the tool's favour.
bool engine_ytdlp_outdated(std::string_view version, std::string_view latest, std::string_view installed_on,
                           int today_stamp) {
    const int have = engine_version_stamp(version);
    if (have == 0) return false;  // not a date: nothing to judge by
    const int newest = engine_version_stamp(latest);
    // A known newest release settles the matter: an old version that is still the newest is not
    // outdated.
    if (newest != 0) return newest > have;
    // Installed-on days are written as YYYY-MM-DD; the same reader takes them with '-' for '.'.
    std::string day(installed_on);
    for (char& c : day) c = c == '-' ? '.' : c;
    const int installed = engine_version_stamp(day);
    // Right after an installation the tool is not called old, even if its release is. An
    // installation day that cannot be read gives 0 and leaves the decision to the version's own
    // age.
    if (installed != 0 && engine_days_between(installed, today_stamp) <= engine_ytdlp_max_age_days) return false;
    return engine_days_between(have, today_stamp) > engine_ytdlp_max_age_days;
}

// The last path segment after "/releases/tag/" ("" when there is none).
static std::string_view _release_tag(std::string_view location) {
    std::string_view s = _trim_view(location);
    // The query or fragment goes first, so that the slash checks below look at the path alone.
    size_t query = s.find_first_of("?#");
    if (query != std::string_view::npos) s = s.substr(0, query);
    while (!s.empty() && s.back() == '/') s.remove_suffix(1);
    static constexpr std::string_view marker = "/releases/tag/";
    size_t at = s.rfind(marker);
    if (at == std::string_view::npos) return {};
    std::string_view tag = s.substr(at + marker.size());
    // A slash after the tag means a deeper page, not a release.
    if (tag.find('/') != std::string_view::npos) return {};
    return tag;
}

// Accepts a tag only if it reads as a date version, but returns the text itself, so a nightly
// keeps its time part.
std::string engine_tag_from_redirect(std::string_view location) {
    std::string_view tag = _release_tag(location);
    if (tag.empty() || engine_version_stamp(tag) == 0) return {};
    return std::string(tag);
}

std::string engine_deno_tag_from_redirect(std::string_view location) {
    std::string_view tag = _release_tag(location);
    // Deno's tags carry a leading v: "v2.1.4" is returned as "2.1.4". A tag without it is accepted
    // too.
    if (!tag.empty() && tag.front() == 'v') tag.remove_prefix(1);
    if (tag.empty() || engine_deno_version_number(tag) < 0) return {};
    return std::string(tag);
}

std::string engine_js_runtimes_arg(const Engine_Snapshot& snapshot) {
    if (!snapshot.ytdlp_found || !engine_deno_ready(snapshot)) return {};
    // An unreadable version gives 0, which is below every date stamp, so the argument is left out
    // for it.
    if (engine_version_stamp(snapshot.ytdlp_version) < engine_ytdlp_js_runtimes_since) return {};
    return "deno:" + snapshot.deno_path;
}

Tool_Status engine_ytdlp_status(const Engine_Snapshot& snapshot, int today_stamp) {
    // A running probe outranks the other fields, so neither Missing nor Outdated is shown before
    // it ends.
    if (snapshot.probing) return Tool_Status::Probing;
    if (!snapshot.ytdlp_found) return Tool_Status::Missing;
    return engine_ytdlp_outdated(snapshot.ytdlp_version, snapshot.ytdlp_latest, snapshot.ytdlp_installed_on,
                                 today_stamp)
               ? Tool_Status::Outdated
               : Tool_Status::Ready;
}

// An unreadable version gives -1, lower than any version number, so it fails the comparison.
bool engine_deno_ready(const Engine_Snapshot& snapshot) {
    return snapshot.deno_found && !snapshot.deno_path.empty() &&
           engine_deno_version_number(snapshot.deno_version) >= engine_deno_min_version;
}

Tool_Status engine_deno_status(const Engine_Snapshot& snapshot) {
    if (snapshot.probing) return Tool_Status::Probing;
    if (!snapshot.deno_found) return Tool_Status::Missing;
    // A Deno that was found but has no path or no readable version is reported as Outdated, not
    // Missing.
    return engine_deno_ready(snapshot) ? Tool_Status::Ready : Tool_Status::Outdated;
}

}  // namespace vantle
