// What a download run writes into its item's log and the console: the masked command line, marker
// lines in words, progress records as a readable line at most once a second per item.
#include "ytdlp_log.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "process_win.h"
#include "text.h"
#include "ytdlp_format.h"
#include "ytdlp_options.h"

namespace vantle {

namespace {

constexpr std::string_view _mask = "***";
// Shorter secrets are not looked for in output lines: they would mask ordinary words.
constexpr size_t _secret_min_output = 3;

// Headers whose value is a secret; the name stays readable.
constexpr std::string_view _secret_headers[] = {"cookie", "authorization", "proxy-authorization"};

// "Cookie: a=b" -> offset of "a=b" (after the colon and spaces); npos when the header is no secret.
size_t _secret_header_value_at(std::string_view header) {
    const size_t colon = header.find(':');
    if (colon == std::string_view::npos) return std::string_view::npos;
    const std::string name = ascii_lower(_ytdlp_trim(header.substr(0, colon)));
    if (std::find(std::begin(_secret_headers), std::end(_secret_headers), name) == std::end(_secret_headers))
        return std::string_view::npos;
    size_t at = colon + 1;
    while (at < header.size() && header[at] == ' ') ++at;
    return at;
}

// The secret part of one option's value ("" when none): the whole value (a proxy may carry a
// user name and password), or a secret header's value.
std::string_view _secret_of(std::string_view option, std::string_view value) {
    // A cluster of short flags that ends in a secret one ("-xp") takes the next word as its value.
    const size_t short_at = ytdlp_short_secret_at(option);
    const Option_Secret kind =
        short_at != std::string_view::npos && short_at + 1 == option.size() ? Option_Secret::Value : ytdlp_option_secret(option);
    if (kind == Option_Secret::Value || kind == Option_Secret::Proxy) return value;
    if (kind == Option_Secret::Header) {
        const size_t at = _secret_header_value_at(value);
        if (at != std::string_view::npos) return value.substr(at);
    }
    return {};
}

// Calls take(index, secret, masked_argument) for each argument holding a secret value, whether the
// value follows its option or joins it with '='.
template <typename Take>
void _each_secret(const std::vector<std::string>& args, Take take) {
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") break;  // the address follows
        const size_t eq = a.starts_with("--") ? a.find('=') : std::string::npos;
        if (eq != std::string::npos) {
            const std::string_view value = std::string_view(a).substr(eq + 1);
            const std::string_view secret = _secret_of(std::string_view(a).substr(0, eq), value);
            if (!secret.empty()) take(i, secret, a.substr(0, a.size() - secret.size()) + std::string(_mask));
        } else if (const size_t at = ytdlp_short_secret_at(a); at != std::string::npos && at + 1 < a.size()) {
            // A short option with its value joined ("-pVALUE", "-xpVALUE").
            take(i, std::string_view(a).substr(at + 1), a.substr(0, at + 1) + std::string(_mask));
        } else if (i + 1 < args.size()) {
            const std::string_view secret = _secret_of(a, args[i + 1]);
            if (!secret.empty()) {
                const std::string& v = args[i + 1];
                take(i + 1, secret, v.substr(0, v.size() - secret.size()) + std::string(_mask));
                ++i;
            }
        }
    }
}

// Binary units like the rest of the program, one decimal as a log line reads best.
std::string _size_text(double bytes) {
    static constexpr const char* units[] = {"KB", "MB", "GB", "TB"};
    if (bytes < 1024.0) return _format_printf("%.0f B", bytes);
    int u = -1;
    while (bytes >= 1024.0 && u < 3) {
        bytes /= 1024.0;
        ++u;
    }
    return _format_printf("%.1f %s", bytes, units[u]);
}

constexpr int _record_fields = 9;  // percent, downloaded, total, estimate, speed, eta, status, fragment, of
using Record_Fields = std::array<std::string_view, _record_fields>;

Record_Fields _record_fields_of(std::string_view rest) {
    Record_Fields f;
    for (int i = 0; i < _record_fields; ++i) {
        const size_t bar = rest.find('|');
        f[size_t(i)] = _ytdlp_trim(rest.substr(0, bar));
        if (bar == std::string_view::npos) break;
        rest.remove_prefix(bar + 1);
    }
    return f;
}

// The stream's size: its total, else yt-dlp's estimate; 0 when neither is known.
int64_t _record_size(const Record_Fields& f) {
    const Int_Field total = _parse_int_field(f[2]), estimate = _parse_int_field(f[3]);
    return total.ok && total.value > 0 ? total.value : estimate.ok && estimate.value > 0 ? estimate.value : 0;
}

// The stream's share done in per cent; negative when the record does not tell.
double _record_percent(const Record_Fields& f, int64_t size) {
    const Int_Field done = _parse_int_field(f[1]);
    if (done.ok && size > 0) return std::clamp(100.0 * double(done.value) / double(size), 0.0, 100.0);
    const Int_Field frag = _parse_int_field(f[7]), frags = _parse_int_field(f[8]);
    if (frag.ok && frags.ok && frags.value >= 2) return std::clamp(100.0 * double(frag.value) / double(frags.value), 0.0, 100.0);
    std::string_view pct = f[0];
    while (!pct.empty() && (pct.front() == '~' || pct.front() == ' ')) pct.remove_prefix(1);
    if (pct.ends_with('%')) pct.remove_suffix(1);
    const Float_Field p = _parse_float_field(pct);
    return p.ok ? std::clamp(p.value, 0.0, 100.0) : -1.0;
}

// The share of the stream a record tells; negative when it does not.
double _progress_percent(std::string_view record) {
    if (!record.starts_with("VNPROG|")) return -1;
    const Record_Fields f = _record_fields_of(record.substr(7));
    return _record_percent(f, _record_size(f));
}

bool _progress_line_due(const Run_Log& log, std::string_view record, int64_t now_ns) {
    if (!log.progress_logged) return true;
    const int64_t since = now_ns - log.progress_logged_ns;
    if (since < ytdlp_log_progress_interval_ns) return false;
    if (since >= ytdlp_log_progress_quiet_ns) return true;
    const double percent = _progress_percent(record);
    return percent >= 0 && std::fabs(percent - log.progress_logged_percent) >= ytdlp_log_progress_step_percent;
}

void _log_progress_line_locked(Downloader& d, Queue_Item& item, int64_t id, Run_Log& log, int64_t now_ns) {
    log.progress_pending = false;
    log.progress_logged = true;
    log.progress_logged_ns = now_ns;
    log.progress_logged_percent = _progress_percent(item.progress_record);
    const std::string text = ytdlp_log_progress_text(item.progress_record);
    if (text.empty()) return;
    _append_item_log_locked(item, text);
    _append_console_locked(d, _item_line(id, text));
}

}  // namespace

std::string _item_line(int64_t id, std::string_view text) {
    std::string line = "[#" + std::to_string(id) + "] ";
    line += text;
    return line;
}

Run_Log ytdlp_run_log_for(const std::vector<std::string>& args, std::string_view ytdlp_version) {
    Run_Log log;
    log.secrets = ytdlp_log_secrets(args);
    // Builds without --no-quiet get --verbose instead, the one switch that brings their own lines
    // back beside the marker prints; its debug lines were not asked for, unless the user added one.
    const auto verbose = std::count_if(args.begin(), args.end(),
                                       [](const std::string& a) { return a == "--verbose" || a == "-v"; });
    log.drop_debug = !_ytdlp_version_has_no_quiet(ytdlp_version) && verbose == 1;
    return log;
}

std::vector<std::string> ytdlp_log_masked_args(const std::vector<std::string>& args) {
    std::vector<std::string> out = args;
    _each_secret(args, [&](size_t at, std::string_view, std::string masked) { out[at] = std::move(masked); });
    return out;
}

std::vector<std::string> ytdlp_log_secrets(const std::vector<std::string>& args) {
    std::vector<std::string> out;
    _each_secret(args, [&](size_t, std::string_view secret, const std::string&) {
        if (secret.size() >= _secret_min_output) out.emplace_back(secret);
    });
    // The longest first, so a secret holding another is masked whole.
    std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    return out;
}

void ytdlp_log_mask(std::string& line, const std::vector<std::string>& secrets) {
    for (const std::string& secret : secrets) {
        for (size_t at = line.find(secret); at != std::string::npos; at = line.find(secret, at + _mask.size()))
            line.replace(at, secret.size(), _mask);
    }
}

std::string ytdlp_log_command_line(const std::vector<std::string>& args) {
    std::vector<std::string> shown = ytdlp_log_masked_args(args);
    for (size_t i = 1; i < shown.size(); ++i) {
        if (shown[i] != ytdlp_name_hold_print || shown[i - 1] != "--print") continue;
        shown.erase(shown.begin() + static_cast<std::ptrdiff_t>(i - 1), shown.begin() + static_cast<std::ptrdiff_t>(i + 1));
        break;
    }
    return win_process_shell_line(shown);
}

bool ytdlp_log_is_command_line(std::string_view line) {
    // The first word as the shell line writes it: bare, or quoted when it holds a space.
    std::string_view first = line;
    if (first.starts_with('\'') || first.starts_with('"')) {
        const size_t close = first.find(first[0], 1);
        first = first.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
    } else {
        first = first.substr(0, first.find(' '));
    }
    const size_t slash = first.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? first : first.substr(slash + 1);
    // Options follow the program; "yt-dlp: error: ..." is the tool's own complaint.
    const size_t after = line.find(' ', first.size());
    return name.starts_with("yt-dlp") && !name.ends_with(':') && after != std::string_view::npos &&
           line.substr(after).starts_with(" -");
}

std::string_view ytdlp_log_readable(std::string_view line, std::string& scratch) {
    struct Marker {
        std::string_view prefix, words;
    };
    static constexpr Marker markers[] = {
        {"VNTITLE:", "Title: "}, {"VNUPLOADER:", "Uploader: "}, {"VNID:", "Id: "},
        {"VNFILE|", "File: "},   {"VNDUR:", "Duration: "}, {"VNNAME|", "Saving as: "},
    };
    if (!line.starts_with("VN")) return line;
    for (const Marker& m : markers) {
        if (!line.starts_with(m.prefix)) continue;
        const std::string_view value = _ytdlp_trim(line.substr(m.prefix.size()));
        scratch.assign(m.words);
        const Int_Field seconds = m.prefix == "VNDUR:" ? _parse_int_field(value) : Int_Field{};
        if (seconds.ok && seconds.value > 0) scratch += format_duration(seconds.value);
        else if (value == "NA" || value == "None" || value == "N/A") scratch += "unknown";  // yt-dlp's missing value
        else scratch += value;
        return scratch;
    }
    return line;
}

std::string ytdlp_log_progress_text(std::string_view record) {
    if (!record.starts_with("VNPROG|")) return {};
    const Record_Fields f = _record_fields_of(record.substr(7));
    const Int_Field total = _parse_int_field(f[2]);
    const bool exact = total.ok && total.value > 0;
    const int64_t size = _record_size(f);
    const double percent = _record_percent(f, size);
    std::string text;
    if (percent >= 0) text = _format_printf("%.1f %%", percent);
    if (size > 0) text += (text.empty() ? "" : " of ") + std::string(exact ? "" : "~") + _size_text(double(size));
    const Int_Field done = _parse_int_field(f[1]);
    if (text.empty() && done.ok && done.value >= 0) text = _size_text(double(done.value));
    if (text.empty()) return {};
    const Float_Field speed = _parse_float_field(f[4]);
    if (speed.ok && speed.value > 0) text += " at " + _size_text(speed.value) + "/s";
    const Int_Field eta = _parse_int_field(f[5]);
    if (eta.ok && eta.value >= 0 && f[6] != "finished")
        text += ", " + (eta.value > 0 ? format_duration(eta.value) : std::string("0:00")) + " left";
    return text;
}

void _append_output_line_locked(Queue_Item& item, std::string_view line) {
    std::string scratch;
    _append_item_log_locked(item, ytdlp_log_readable(line, scratch));
}

std::string _log_output_lines_locked(Downloader& d, Queue_Item& item, int64_t id, std::vector<std::string>& lines,
                                     Run_Log& log, int64_t now_ns) {
    const bool had_id = !item.video_id.empty();
    std::string scratch;
    // The lines of one read arrived together: one wall-clock reading serves all their records.
    const int64_t wall_ns = ytdlp_now_ns();
    for (std::string& line : lines) {
        if (log.drop_debug && line.starts_with("[debug] ")) continue;
        // The blank line that holds yt-dlp at its file name says nothing.
        if (_ytdlp_trim(line).empty()) continue;
        if (!log.secrets.empty()) ytdlp_log_mask(line, log.secrets);
        const bool record = line.starts_with("VNPROG|");
        // Whatever follows a record closes its stream's figures: they go in the log before it.
        if (!record && log.progress_pending) _log_pending_progress_locked(d, item, id, log);
        ytdlp_parse_progress_line_at(item, line, wall_ns);
        if (!record) {
            _append_console_locked(d, _item_line(id, ytdlp_log_readable(_ytdlp_trim(line), scratch)));
            continue;
        }
        log.progress_pending = true;
        if (_progress_line_due(log, item.progress_record, now_ns)) _log_progress_line_locked(d, item, id, log, now_ns);
    }
    if (!had_id && !item.video_id.empty()) return item.video_id;
    return {};
}

void _log_pending_progress_locked(Downloader& d, Queue_Item& item, int64_t id, Run_Log& log) {
    if (log.progress_pending) _log_progress_line_locked(d, item, id, log, log.progress_logged_ns);
}

}  // namespace vantle
