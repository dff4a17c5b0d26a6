// The download options as yt-dlp arguments. Every option is passed only when set, so settings
// left empty give exactly the argument list of before. Extra arguments are split like a shell
// line and screened for the switches Vantle's own reading of the output depends on.
#include "ytdlp_options.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "text.h"
#include "ytdlp.h"

namespace vantle {

namespace {

// Long options whose use (or any unambiguous abbreviation, which yt-dlp accepts) breaks the marker
// lines, the progress template, the line-per-update output, the file path print or the settings.
const std::string_view _refused_long[] = {
    "--output",          "--print",           "--print-to-file",     "--print-json",   "--progress-template",
    "--newline",         "--no-progress",     "--quiet",             "--exec",         "--exec-before-download",
    "--config-location", "--config-locations", "--dump-json",        "--dump-single-json", "--simulate",
    "--get-url",         "--get-title",       "--get-id",            "--get-thumbnail", "--get-description",
    "--get-duration",    "--get-filename",    "--get-format",        "--list-formats", "--encoding",
};
// Exact options that merely start like a refused one.
const std::string_view _allowed_long[] = {"--progress", "--print-traffic", "--no-simulate", "--no-exec",
                                          "--no-quiet"};
// Short forms of refused options: -o -O (--print) -q -j -J -s -g -e -F.
constexpr std::string_view _refused_short = "oOqjJsgeF";
// Short options that take a value: in a cluster ("-xf best") what follows is that value.
constexpr std::string_view _valued_short = "afoOPrRSNupIy";

// Every yt-dlp option whose value is or may be a secret.
struct _Secret_Option {
    std::string_view name;
    Option_Secret kind;
};
constexpr _Secret_Option _secret_options[] = {
    {"--password", Option_Secret::Value},
    {"--video-password", Option_Secret::Value},
    {"--ap-password", Option_Secret::Value},
    {"--twofactor", Option_Secret::Value},
    {"--client-certificate-password", Option_Secret::Value},
    {"--add-headers", Option_Secret::Header},
    {"--proxy", Option_Secret::Proxy},
    {"--geo-verification-proxy", Option_Secret::Proxy},
};
// Short forms of secret options: -p (--password) and -2 (--twofactor).
constexpr std::string_view _secret_short = "p2";

// The option as typed, or an abbreviation of it, which yt-dlp takes when unambiguous.
bool _long_matches(std::string_view name, std::string_view option) {
    return name == option || (name.size() >= 4 && option.starts_with(name));
}

bool _long_refused(std::string_view name) {
    for (std::string_view ok : _allowed_long)
        if (name == ok) return false;
    for (std::string_view bad : _refused_long)
        if (_long_matches(name, bad)) return true;
    return false;
}

bool _short_refused(std::string_view token) {
    for (size_t i = 1; i < token.size(); ++i) {
        const char c = token[i];
        if (_refused_short.find(c) != std::string_view::npos) return true;
        if (_valued_short.find(c) != std::string_view::npos) return false;
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    }
    return false;
}

bool _is_video_preset(Quality_Preset preset) {
    return preset == Best_1080p_MP4 || preset == Best_4K_Max || preset == Compact_720p || preset == Custom_Format;
}

std::string _trimmed(const std::string& text) { return std::string(_ytdlp_trim(text)); }

bool _all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits with at most one decimal point, at least one digit.
bool _decimal(std::string_view s) {
    const size_t dot = s.find('.');
    if (dot == std::string_view::npos) return _all_digits(s);
    const std::string_view whole = s.substr(0, dot), part = s.substr(dot + 1);
    return (whole.empty() || _all_digits(whole)) && (part.empty() || _all_digits(part)) && (whole.size() + part.size() > 0);
}

// One pass over the words: each secret option leaves with its value. True when one was found.
bool _drop_secret_words(const std::vector<std::string>& words, std::vector<std::string>& kept) {
    bool found = false;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        bool secret = false, value_inside = false;
        if (w.starts_with("--") && w.size() > 2) {
            const size_t eq = w.find('=');
            const std::string_view name = std::string_view(w).substr(0, eq);
            value_inside = eq != std::string::npos;
            const std::string_view value = value_inside ? std::string_view(w).substr(eq + 1)
                                           : i + 1 < words.size() ? std::string_view(words[i + 1])
                                                                  : std::string_view();
            // Kept beyond the run, any header value counts: a site's token can hide in any name.
            const Option_Secret kind = ytdlp_option_secret(name);
            bool credentials = false;
            if (kind == Option_Secret::Proxy) ytdlp_proxy_without_credentials(value, &credentials);
            secret = credentials || kind == Option_Secret::Value || kind == Option_Secret::Header;
        } else if (w.size() >= 2 && w[0] == '-' && w[1] != '-') {
            const size_t at = ytdlp_short_secret_at(w);
            if (at != std::string_view::npos) {
                secret = true;
                value_inside = at + 1 < w.size();
                // The flags clustered before it stay.
                if (at > 1) kept.push_back(w.substr(0, at));
            }
        }
        if (!secret) {
            kept.push_back(w);
            continue;
        }
        found = true;
        if (!value_inside) ++i;
    }
    return found;
}

}  // namespace

size_t ytdlp_short_secret_at(std::string_view token) {
    if (token.size() < 2 || token[0] != '-' || token[1] == '-') return std::string_view::npos;
    for (size_t i = 1; i < token.size(); ++i) {
        const char c = token[i];
        if (_secret_short.find(c) != std::string_view::npos) return i;
        if (_valued_short.find(c) != std::string_view::npos) return std::string_view::npos;
        if (!std::isalnum(static_cast<unsigned char>(c))) return std::string_view::npos;
    }
    return std::string_view::npos;
}

void _append_cookie_args(std::vector<std::string>& args, Cookie_Browser browser, const Download_Options& o) {
    const std::string file = _trimmed(o.cookies_file);
    if (!file.empty()) {
        args.insert(args.end(), {"--cookies", file});
        return;
    }
    const char* name = _cookie_browser_arg(browser);
    if (!name) return;
    const std::string profile = _trimmed(o.cookie_profile);
    args.insert(args.end(), {"--cookies-from-browser", profile.empty() ? std::string(name) : name + (":" + profile)});
}

void _append_network_args(std::vector<std::string>& args, const Download_Options& o) {
    auto text = [&](const char* option, const std::string& value, bool (*valid)(std::string_view)) {
        const std::string v = _trimmed(value);
        if (!v.empty() && (!valid || valid(v))) args.insert(args.end(), {option, v});
    };
    text("--limit-rate", o.rate_limit, ytdlp_rate_limit_is_valid);
    text("--proxy", o.proxy, nullptr);
    text("--sleep-requests", o.sleep_requests, ytdlp_seconds_is_valid);
    // yt-dlp takes --sleep-interval as the wait before each download, which is what spaces out the
    // entries of a playlist.
    text("--sleep-interval", o.sleep_interval, ytdlp_seconds_is_valid);
    text("--retries", o.retries, ytdlp_retries_is_valid);
    if (o.force_ipv4) args.emplace_back("--force-ipv4");
}

void _append_download_option_args(std::vector<std::string>& args, const Download_Options& o, Quality_Preset preset) {
    _append_network_args(args, o);
    if (o.most_compatible && _is_video_preset(preset)) args.insert(args.end(), {"-S", "vcodec:h264,acodec:aac"});
    std::vector<std::string> extra;
    std::string error;
    if (!ytdlp_split_args(o.extra_args, extra, error) || !ytdlp_refused_args(extra).empty()) return;
    for (std::string& a : extra) args.push_back(std::move(a));
}

std::string _subtitle_langs(const Download_Options& o, App_Language language) {
    const std::string langs = _trimmed(o.sub_langs);
    if (!langs.empty()) return langs;
    return language == Korean ? "ko.*,ko,en.*,en" : "en.*,en";
}

bool ytdlp_split_args(std::string_view line, std::vector<std::string>& out, std::string& error) {
    out.clear();
    std::string word;
    bool in_word = false;
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (in_word) out.push_back(std::move(word));
            word.clear();
            in_word = false;
            ++i;
        } else if (c == '\'') {
            const size_t end = line.find('\'', i + 1);
            if (end == std::string_view::npos) {
                error = "unclosed ' quote";
                return false;
            }
            word.append(line.substr(i + 1, end - i - 1));
            in_word = true;
            i = end + 1;
        } else if (c == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                if (line[i] == '"') {
                    closed = true;
                    ++i;
                    break;
                }
                if (line[i] == '\\' && i + 1 < line.size() &&
                    (line[i + 1] == '"' || line[i + 1] == '\\' || line[i + 1] == '$' || line[i + 1] == '`')) {
                    word.push_back(line[i + 1]);
                    i += 2;
                    continue;
                }
                word.push_back(line[i++]);
            }
            if (!closed) {
                error = "unclosed \" quote";
                return false;
            }
            in_word = true;
        } else if (c == '\\') {
            if (i + 1 >= line.size()) {
                error = "trailing backslash";
                return false;
            }
            word.push_back(line[i + 1]);
            in_word = true;
            i += 2;
        } else {
            word.push_back(c);
            in_word = true;
            ++i;
        }
    }
    if (in_word) out.push_back(std::move(word));
    return true;
}

std::vector<std::string> ytdlp_refused_args(const std::vector<std::string>& args) {
    std::vector<std::string> refused;
    auto add = [&](const std::string& a) {
        if (std::find(refused.begin(), refused.end(), a) == refused.end()) refused.push_back(a);
    };
    for (const std::string& a : args) {
        // A "--" of the user's own would make what follows addresses; Vantle adds its own.
        if (a == "--") {
            add(a);
        } else if (a.starts_with("--")) {
            const std::string_view name = std::string_view(a).substr(0, a.find('='));
            if (_long_refused(name)) add(std::string(name));
        } else if (a.size() >= 2 && a[0] == '-' && _short_refused(a)) {
            add(a);
        }
    }
    return refused;
}

Option_Secret ytdlp_option_secret(std::string_view option) {
    if (option.size() == 2 && option[0] == '-' && _secret_short.find(option[1]) != std::string_view::npos)
        return Option_Secret::Value;
    if (!option.starts_with("--")) return Option_Secret::None;
    for (const _Secret_Option& o : _secret_options)
        if (_long_matches(option, o.name)) return o.kind;
    return Option_Secret::None;
}

std::string ytdlp_proxy_without_credentials(std::string_view proxy, bool* had_credentials) {
    const size_t scheme = proxy.find("://");
    const size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
    // The last "@" ends the credentials, even when a password holds an unescaped "/" or "@".
    const size_t at = proxy.rfind('@');
    const bool has = at != std::string_view::npos && at >= start;
    if (had_credentials) *had_credentials = has;
    if (!has) return std::string(proxy);
    return std::string(proxy.substr(0, start)) + std::string(proxy.substr(at + 1));
}

std::string ytdlp_quote_arg(std::string_view word) {
    if (!word.empty() && word.find_first_of(" \t\r\n'\"\\") == std::string_view::npos) return std::string(word);
    std::string out = "'";
    for (char c : word) {
        if (c == '\'') out += "'\\''";
        else out.push_back(c);
    }
    out.push_back('\'');
    return out;
}

std::string ytdlp_extra_args_without_secrets(std::string_view line, bool* had_secret) {
    if (had_secret) *had_secret = false;
    std::vector<std::string> words;
    std::string error;
    if (!ytdlp_split_args(line, words, error)) {
        if (had_secret) *had_secret = !_ytdlp_trim(line).empty();
        return {};
    }
    // Until nothing more is found: taking a word out can make its neighbours a secret option's value.
    bool found = false;
    for (std::vector<std::string> kept; _drop_secret_words(words, kept); kept.clear()) {
        found = true;
        words.swap(kept);
    }
    if (had_secret) *had_secret = found;
    if (!found) return std::string(line);
    std::string out;
    for (const std::string& w : words) {
        if (!out.empty()) out.push_back(' ');
        out += ytdlp_quote_arg(w);
    }
    return out;
}

bool ytdlp_rate_limit_is_valid(std::string_view text) {
    text = _ytdlp_trim(text);
    if (text.empty()) return true;
    // yt-dlp's own forms: a number with an optional K, M, G, T or P (any case), "i" and "B" allowed.
    if (!text.empty() && (text.back() == 'B' || text.back() == 'b')) text.remove_suffix(1);
    if (!text.empty() && (text.back() == 'i')) text.remove_suffix(1);
    if (!text.empty() && std::string_view("kKmMgGtTpP").find(text.back()) != std::string_view::npos) text.remove_suffix(1);
    return _decimal(text);
}

bool ytdlp_seconds_is_valid(std::string_view text) {
    text = _ytdlp_trim(text);
    return text.empty() || _decimal(text);
}

bool ytdlp_retries_is_valid(std::string_view text) {
    text = _ytdlp_trim(text);
    return text.empty() || _all_digits(text) || ascii_equals_ignore_case(text, "infinite");
}

}  // namespace vantle
