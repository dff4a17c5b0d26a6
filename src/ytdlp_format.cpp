// Display formatters: sizes, speeds and durations for the queue and status bar, and the view-count
// and upload-date texts of the staging card.
#include "ytdlp_format.h"

#include <cstdarg>
#include <cstdio>

#include "i18n.h"

namespace vantle {

// Sized in two passes: a huge speed in GB/s prints hundreds of digits.
std::string _format_printf(const char* fmt, ...) {
    char small[64];
    va_list args;
    va_start(args, fmt);
    int n = std::vsnprintf(small, sizeof(small), fmt, args);
    va_end(args);
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < sizeof(small)) return std::string(small, static_cast<size_t>(n));
    std::string out(static_cast<size_t>(n) + 1, '\0');
    va_start(args, fmt);
    std::vsnprintf(out.data(), out.size(), fmt, args);
    va_end(args);
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string format_bytes(int64_t bytes) {
    if (bytes <= 0) return "--";
    if (bytes <= 1023) return _format_printf("%d B", static_cast<int>(bytes));
    // The unit is chosen on the unrounded value, so 1,048,575 bytes reads "1024.0 KB".
    double kb = static_cast<double>(bytes) / 1024.0;
    if (kb < 1024.0) return _format_printf("%.1f KB", kb);
    if (kb / 1024.0 < 1024.0) return _format_printf("%.1f MB", kb / 1024.0);
    return _format_printf("%.2f GB", kb / 1048576.0);
}

std::string format_speed(double bytes_per_second) {
    double s = bytes_per_second;
    if (!(s > 0.0)) return "--";
    if (s < 1024.0) return _format_printf("%.0f B/s", s);
    if (s / 1024.0 < 1024.0) return _format_printf("%.1f KB/s", s / 1024.0);
    if (s / 1048576.0 < 1024.0) return _format_printf("%.2f MB/s", s / 1048576.0);
    return _format_printf("%.2f GB/s", s / 1073741824.0);
}

std::string format_duration(int64_t seconds) {
    if (seconds <= 0) return "--:--";
    long long t = seconds;
    if (t < 3600) return _format_printf("%lld:%02lld", t / 60, t % 60);
    return _format_printf("%lld:%02lld:%02lld", t / 3600, (t % 3600) / 60, t % 60);
}

std::string format_view_count(int64_t views, App_Language lang) {
    if (views <= 0) return std::string();
    double v = static_cast<double>(views);
    if (views >= 1000000000) return _format_printf(i18n_text(lang, Views_B_Fmt), v / 1e9);
    if (views >= 1000000) return _format_printf(i18n_text(lang, Views_M_Fmt), v / 1e6);
    if (views >= 1000) return _format_printf(i18n_text(lang, Views_K_Fmt), v / 1000.0);
    return _format_printf(i18n_text(lang, Views_Exact_Fmt), static_cast<int>(views));
}

std::string format_upload_date(std::string_view upload_date) {
    if (upload_date.size() != 8) return std::string(upload_date);
    std::string out;
    out.reserve(10);
    out.append(upload_date.substr(0, 4)).append("-");
    out.append(upload_date.substr(4, 2)).append("-");
    out.append(upload_date.substr(6, 2));
    return out;
}

}  // namespace vantle
