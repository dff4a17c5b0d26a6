// The download options of the settings (network, cookies, subtitles, compatibility, extra
// arguments) as yt-dlp arguments, and the checks the settings modal runs before saving them.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "config.h"

namespace vantle {

// "--cookies FILE" when a cookies file is named, else "--cookies-from-browser NAME[:PROFILE]" for
// a browser; nothing for neither.
void _append_cookie_args(std::vector<std::string>& args, Cookie_Browser browser, const Download_Options& o);
// Rate limit, proxy, sleeps, retries and IPv4: what both the inspection and the download pass.
void _append_network_args(std::vector<std::string>& args, const Download_Options& o);
// The download run's share: network, the compatibility sort for video presets, then the extra
// arguments (refused or unsplittable ones are left out). Goes right before the "--".
void _append_download_option_args(std::vector<std::string>& args, const Download_Options& o, Quality_Preset preset);
// --sub-langs for embedded subtitles: the setting, or English (with Korean first in Korean).
std::string _subtitle_langs(const Download_Options& o, App_Language language);

// Splits one line as a POSIX shell would: white space separates, single quotes keep everything,
// double quotes keep all but \" \\ \$ \` escapes, a backslash outside quotes escapes one character.
// False (with `error` naming the problem) for an unclosed quote or a trailing backslash.
bool ytdlp_split_args(std::string_view line, std::vector<std::string>& out, std::string& error);
// The arguments that would break how the output is read (-o, --print, --progress-template,
// --newline and other output switches, --exec, -q, --config-locations..., and a "--" of its own,
// which would make every later word an address), as typed, each once.
// Unambiguous abbreviations of long options and clustered short flags are caught as well.
std::vector<std::string> ytdlp_refused_args(const std::vector<std::string>& args);

// Settings checks: a rate like "500K", "2M", "1.5G" (or bytes); seconds as a non-negative number;
// retries as a whole number or "infinite". The empty text is valid for each (not passed).
bool ytdlp_rate_limit_is_valid(std::string_view text);
bool ytdlp_seconds_is_valid(std::string_view text);
bool ytdlp_retries_is_valid(std::string_view text);

// Which arguments carry a secret, for the log's masking and the database alike. An option as
// typed (an unambiguous abbreviation counts, as yt-dlp takes it): its value is a secret (a
// password, a two-factor code), a header that may be one, a proxy address that may hold
// credentials, or nothing secret.
enum class Option_Secret { None, Value, Header, Proxy };
Option_Secret ytdlp_option_secret(std::string_view option);
// Where a secret short option stands in a cluster of short flags ("-p", "-xp", "-pVALUE": its
// value is the rest of the word, or the next word); npos when the word holds none.
size_t ytdlp_short_secret_at(std::string_view word);

// Secrets in the options, for whatever keeps an item beyond the run (the database): the proxy
// address without its "user:password@" part (as given when it has none; had_credentials says).
std::string ytdlp_proxy_without_credentials(std::string_view proxy, bool* had_credentials = nullptr);
// The extra arguments without those that carry a secret (a password, a two-factor code, a header
// value such as a cookie, a proxy with credentials), each left out with its value and the rest
// quoted again; the line as given when it holds none. A line that does not split holds nothing
// the run would use and comes back empty, counted as a secret.
std::string ytdlp_extra_args_without_secrets(std::string_view line, bool* had_secret = nullptr);
// One word quoted so that ytdlp_split_args gives it back unchanged.
std::string ytdlp_quote_arg(std::string_view word);

}  // namespace vantle
