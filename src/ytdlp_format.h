// Display formatters: sizes, speeds, durations, view counts and upload dates as the short texts the
// queue, staging card and status bar show. Pure procedures; the caller owns each result.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "config.h"

namespace vantle {

// Binary units (1 KB = 1,024 bytes); "--" for zero or less; nothing above GB.
std::string format_bytes(int64_t bytes);
// "--" for zero, negative or not-a-number speeds; MB/s with two decimals, unlike sizes.
std::string format_speed(double bytes_per_second);
// "m:ss" below an hour, "h:mm:ss" above; "--:--" for zero or less.
std::string format_duration(int64_t seconds);
// Decimal thresholds (1,000) with the current language's formats; empty (no text) for zero or less.
std::string format_view_count(int64_t views, App_Language lang);
// yt-dlp's YYYYMMDD as YYYY-MM-DD; any other text unchanged; empty (no text) for an empty date.
std::string format_upload_date(std::string_view upload_date);

// printf into a string of whatever length the result needs ("" when the format fails).
std::string _format_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace vantle
