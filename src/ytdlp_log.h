// What a download run writes into its item's log and the console beside yt-dlp's own lines: the
// command line first (secret values masked), marker lines in words, progress at most once a second.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ytdlp.h"

namespace vantle {

// Progress lines of one item are at least a second apart (but the last of a stream), and a later
// one comes when its share moved 5 points or half a minute passed: a long download keeps its log
// (and the last lines the database keeps) for more than figures.
inline constexpr int64_t ytdlp_log_progress_interval_ns = 1'000'000'000;
inline constexpr double ytdlp_log_progress_step_percent = 5.0;
inline constexpr int64_t ytdlp_log_progress_quiet_ns = 30'000'000'000;

// The log state of one run, owned by its worker.
struct Run_Log {
    std::vector<std::string> secrets;  // values masked wherever they show in the output
    bool drop_debug = false;           // the run's --verbose is ours: its "[debug]" lines are noise
    bool progress_pending = false;     // the latest record is not in the log yet
    bool progress_logged = false;      // a progress line was written in this run
    int64_t progress_logged_ns = 0;    // steady clock of that line
    double progress_logged_percent = -1;  // its share of the stream; negative when unknown
};

// The log state for a run of args with a yt-dlp of that version.
Run_Log ytdlp_run_log_for(const std::vector<std::string>& args, std::string_view ytdlp_version);

// "[#12] text": a line of item 12 in the console.
std::string _item_line(int64_t id, std::string_view text);

// The argument list with secret values (proxies, passwords, cookie and authorisation headers)
// replaced by "***"; a cookies file's path stays.
std::vector<std::string> ytdlp_log_masked_args(const std::vector<std::string>& args);
// The values ytdlp_log_masked_args hides, long enough to be looked for in output lines.
std::vector<std::string> ytdlp_log_secrets(const std::vector<std::string>& args);
// Replaces every occurrence of a secret in line with "***".
void ytdlp_log_mask(std::string& line, const std::vector<std::string>& secrets);
// The masked list as one line this system's shell runs as it is, without the print that holds
// yt-dlp at its file name (only the worker reads it; a terminal would show a screenful of blanks).
std::string ytdlp_log_command_line(const std::vector<std::string>& args);
// Whether a log line is such a command line (its first word names yt-dlp), not the tool's output.
bool ytdlp_log_is_command_line(std::string_view line);

// A marker line in words ("VNTITLE:x" -> "Title: x"); any other line as it is. A rewritten line
// is built in scratch, which the result may point into.
std::string_view ytdlp_log_readable(std::string_view line, std::string& scratch);
// A progress record ("VNPROG|...") in words: "45.8 % of 231.2 MB at 14.8 MB/s, 0:06 left";
// "" when the record holds no figure.
std::string ytdlp_log_progress_text(std::string_view record);

// A non-record output line into the item's log, in words; lock held.
void _append_output_line_locked(Queue_Item& item, std::string_view line);

// The output lines of one read, in order: each parsed, echoed to the console and logged in words,
// progress records as a line now and then (ytdlp_log_progress_interval_ns) and the last of each
// stream; now_ns is a steady clock.
// Returns a newly learned video id.
std::string _log_output_lines_locked(Downloader& d, Queue_Item& item, int64_t id, std::vector<std::string>& lines,
                                     Run_Log& log, int64_t now_ns);
// The latest record as a line if it is not in the log yet (the run or a stream ended); lock held.
void _log_pending_progress_locked(Downloader& d, Queue_Item& item, int64_t id, Run_Log& log);

}  // namespace vantle
