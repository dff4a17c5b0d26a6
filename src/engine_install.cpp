// Engine jobs that change the disk: checked downloads with curl, the install of yt-dlp and
// FFmpeg into the per-user bin folder, and yt-dlp's self-update.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <deque>

#include "engine.h"
#include "platform_win.h"
#include "text.h"

namespace vantle {

static std::string _fmt(const char* format, int value) {
    char buf[256];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

static std::string _fmt(const char* format, const std::string& value) {
    char buf[512];
    std::snprintf(buf, sizeof buf, format, value.c_str());
    return buf;
}

static bool _cancel_requested(Engine& engine) {
    std::lock_guard<std::mutex> g(engine.lock);
    return engine.cancel_requested;
}

void _curl_progress_line(Engine& engine, const std::string& line, void* user_data) {
    const Curl_Progress& p = *static_cast<const Curl_Progress*>(user_data);
    size_t percent = line.rfind('%');
    if (percent == std::string::npos || percent == 0) return;
    size_t start = percent;
    while (start > 0 && (std::isdigit(static_cast<unsigned char>(line[start - 1])) || line[start - 1] == '.')) {
        --start;
    }
    if (start == percent) return;
    std::string number = line.substr(start, percent - start);
    char* end = nullptr;
    double value = std::strtod(number.c_str(), &end);
    if (end == number.c_str() || *end != '\0') return;  // "." alone, or "1.2.3"
    double fraction = value / 100.0;
    fraction = fraction < 0.0 ? 0.0 : (fraction > 1.0 ? 1.0 : fraction);
    double job = p.base + p.span * fraction;
    job = job < 0.0 ? 0.0 : (job > 1.0 ? 1.0 : job);
    char text[512];
    std::snprintf(text, sizeof text, "%s (%.0f%%)", p.label.c_str(), fraction * 100.0);
    _set_status(engine, text, static_cast<float>(job));
}

static bool _is_hex_digest(const std::string& s, size_t length) {
    if (s.size() != length) return false;
    for (char c : s) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

std::string _checksum_from_list(const std::string& list, const Engine_Download& source) {
    size_t length = source.kind == Checksum_Kind::Md5 ? 32 : 64;
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find('\n', start);
        if (end == std::string::npos) end = list.size();
        std::string line = list.substr(start, end - start);
        start = end + 1;
        size_t a = line.find_first_not_of(" \t\r");
        if (a == std::string::npos) continue;
        size_t b = line.find_first_of(" \t\r", a);
        std::string digest = line.substr(a, b == std::string::npos ? std::string::npos : b - a);
        if (!_is_hex_digest(digest, length)) continue;
        std::string name;
        if (b != std::string::npos) {
            size_t n = line.find_first_not_of(" \t", b);
            if (n != std::string::npos) {
                name = line.substr(n);
                while (!name.empty() && (name.back() == '\r' || name.back() == ' ')) name.pop_back();
                if (!name.empty() && name[0] == '*') name.erase(0, 1);  // binary-mode marker
            }
        }
        // A list beside one file speaks for that file; a release-wide list must name it.
        if (source.single_sum || name == source.asset_name) return ascii_lower(digest);
    }
    return {};
}

// Fetches the publisher's checksum list quietly and compares it with the downloaded bytes.
static bool _verify_download(Engine& engine, const Engine_Download& source, const std::string& part,
                             const std::string& curl, std::string& error) {
    std::string list_path = part + ".sums";
    platform_delete_file(list_path);
    Tracked_Run run;
    if (!source.sums_url.empty()) {
        run = _run_tracked_process(engine, {curl, "-L", "--fail", "--silent", "--show-error", "-o", list_path,
                                            source.sums_url},
                                   "", nullptr, nullptr, false);
    }
    std::string list;
    bool have_list = run.started && !run.cancelled && run.exit_code == 0 && platform_read_file(list_path, list);
    platform_delete_file(list_path);
    if (run.cancelled) {
        error = "Cancelled";
        return false;
    }
    if (!source.sums_url.empty() && !run.started) {
        error = "Failed to launch curl.exe";
        return false;
    }
    std::string expected = have_list ? _checksum_from_list(list, source) : std::string();
    if (expected.empty()) {
        error = _fmt("Checksum not available for %s", source.asset_name);
        return false;
    }
    std::string actual =
        source.kind == Checksum_Kind::Md5 ? platform_md5_file(part) : platform_sha256_file(part);
    if (ascii_lower(actual) != expected) {
        error = _fmt("Checksum mismatch for %s", source.asset_name);
        return false;
    }
    return true;
}

bool _download_with_curl(Engine& engine, const Engine_Download& source, const std::string& dest,
                         const std::string& label, float base, float span, std::string& error) {
    error.clear();
    std::string part = dest + ".part";
    platform_delete_file(part);
    std::string curl = _engine_sources().curl_program;
    Curl_Progress progress{base, span, label};
    Tracked_Run run = _run_tracked_process(engine, {curl, "-L", "--fail", "--progress-bar", "-o", part, source.url},
                                           "", _curl_progress_line, &progress, false);
    if (run.cancelled) {
        platform_delete_file(part);
        error = "Cancelled";
        return false;
    }
    if (!run.started) {
        platform_delete_file(part);
        error = "Failed to launch curl.exe";
        return false;
    }
    if (run.exit_code != 0 || !platform_file_exists(part)) {
        platform_delete_file(part);
        error = _fmt("Download failed (curl exit code %d)", run.exit_code);
        return false;
    }
    // Downloaded code is never put in place, let alone run, before it matches its checksum.
    if (!_verify_download(engine, source, part, curl, error)) {
        platform_delete_file(part);
        return false;
    }
    platform_delete_file(dest);
    if (!platform_rename_replace(part, dest)) {
        bool copied = platform_copy_file(part, dest);
        platform_delete_file(part);
        if (!copied) {
            platform_delete_file(dest);
            error = "Downloaded file could not be moved into bin directory";
            return false;
        }
    }
    return true;
}

bool _install_ffmpeg_binaries(const std::string& source_dir, const std::string& bin_dir) {
    Engine_Sources src = _engine_sources();
    const std::string ffmpeg = ascii_lower(src.ffmpeg_file);
    const std::string ffprobe = ascii_lower(src.ffprobe_file);
    bool installed_ffmpeg = false;
    // Breadth first; the depth bound keeps a symlinked folder loop from running forever.
    std::deque<std::pair<std::string, int>> folders = {{source_dir, 0}};
    while (!folders.empty()) {
        auto [dir, depth] = folders.front();
        folders.pop_front();
        for (const std::string& name : platform_list_dir(dir)) {
            std::string path = platform_join(dir, name);
            if (platform_dir_exists(path)) {
                if (depth < 32) folders.push_back({path, depth + 1});
                continue;
            }
            if (!platform_file_exists(path)) continue;
            std::string lower = ascii_lower(name);
            if (lower != ffmpeg && lower != ffprobe) continue;
            std::string target = platform_join(bin_dir, lower);
            platform_delete_file(target);
            bool placed = platform_rename_replace(path, target) || platform_copy_file(path, target);
            if (!placed) continue;
            platform_set_executable(target);
            if (lower == ffmpeg) installed_ffmpeg = true;
        }
    }
    return installed_ffmpeg;
}

// Ends an install job that failed or was cancelled: re-probe so the found flags match the disk,
// keeping the failure's status text.
static void _install_wrap_up(Engine& engine) {
    if (!_cancel_requested(engine)) _probe_tools_sync(engine, false);
}

static void _install_fail(Engine& engine, const std::string& error, const char* status) {
    _set_error(engine, error);
    _set_status(engine, status, 0.0f);
    _install_wrap_up(engine);
}

static void _install_cancelled(Engine& engine) {
    _set_status(engine, "Installation cancelled", 0.0f);
    _install_wrap_up(engine);
}

// Returns false when the job ended (failure or cancellation).
static bool _install_ytdlp_step(Engine& engine, const Engine_Sources& src, const std::string& bin_dir,
                                bool with_ffmpeg) {
    _set_status(engine, "Downloading yt-dlp.exe...", 0.02f);
    std::string dest = platform_join(bin_dir, src.ytdlp_file);
    std::string error;
    if (_download_with_curl(engine, src.ytdlp, dest, "Downloading yt-dlp.exe", 0.0f, with_ffmpeg ? 0.25f : 0.9f,
                            error)) {
        platform_set_executable(dest);
        return true;
    }
    if (_cancel_requested(engine)) {
        _install_cancelled(engine);
    } else {
        _install_fail(engine, error, "yt-dlp download failed");
    }
    return false;
}

static bool _install_ffmpeg_step(Engine& engine, const Engine_Sources& src, const std::string& bin_dir,
                                 bool with_ytdlp) {
    if (_cancel_requested(engine)) {
        _install_cancelled(engine);
        return false;
    }
    float base = with_ytdlp ? 0.25f : 0.0f;
    float span = with_ytdlp ? 0.58f : 0.78f;
    std::string archive = platform_join(bin_dir, src.archive_file);
    std::string extract_dir = platform_join(bin_dir, "_ffmpeg_tmp");

    _set_status(engine, "Downloading ffmpeg package...", base);
    std::string error;
    bool ok = _download_with_curl(engine, src.ffmpeg, archive, "Downloading ffmpeg", base, span, error);
    if (!ok && !_cancel_requested(engine)) {
        _set_status(engine, "Trying fallback ffmpeg mirror...", base);
        ok = _download_with_curl(engine, src.ffmpeg_mirror, archive, "Downloading ffmpeg (mirror)", base, span,
                                 error);
    }
    if (!ok) {
        platform_delete_file(archive);
        if (_cancel_requested(engine)) {
            _install_cancelled(engine);
        } else {
            _install_fail(engine, error, "ffmpeg download failed");
        }
        return false;
    }

    _set_status(engine, "Extracting ffmpeg...", base + span);
    if (platform_dir_exists(extract_dir) || platform_file_exists(extract_dir)) platform_delete_tree(extract_dir);
    if (!platform_create_dirs(extract_dir)) {
        platform_delete_file(archive);
        _install_fail(engine, "Failed to create temp extraction folder", "ffmpeg extract failed");
        return false;
    }
    Tracked_Run tar = _run_tracked_process(engine, {src.tar_program, "-xf", archive, "-C", extract_dir}, "",
                                           nullptr, nullptr, false);
    if (tar.cancelled) {
        platform_delete_file(archive);
        platform_delete_tree(extract_dir);
        _install_cancelled(engine);
        return false;
    }
    if (!tar.started || tar.exit_code != 0) {
        platform_delete_file(archive);
        platform_delete_tree(extract_dir);
        _install_fail(engine, _fmt("tar.exe failed to extract ffmpeg archive (code %d)", tar.started ? tar.exit_code : -1),
                      "ffmpeg extract failed");
        return false;
    }

    _set_status(engine, "Installing ffmpeg binaries...", 0.92f);
    bool placed = _install_ffmpeg_binaries(extract_dir, bin_dir);
    platform_delete_file(archive);
    platform_delete_tree(extract_dir);
    if (!placed) {
        _install_fail(engine, "ffmpeg.exe was not found inside extracted archive", "ffmpeg install failed");
        return false;
    }
    return true;
}

void _install_tools_sync(Engine& engine, bool install_ytdlp, bool install_ffmpeg) {
    std::string bin_dir;
    {
        std::lock_guard<std::mutex> g(engine.lock);
        bin_dir = engine.bin_dir;
    }
    // An existing folder passes; an empty path or a file in the folder's place fails.
    if (!platform_create_dirs(bin_dir)) {
        _install_fail(engine, "Failed to create local bin directory", "Install failed");
        return;
    }
    Engine_Sources src = _engine_sources();
    if (install_ytdlp && !_install_ytdlp_step(engine, src, bin_dir, install_ffmpeg)) return;
    if (install_ffmpeg && !_install_ffmpeg_step(engine, src, bin_dir, install_ytdlp)) return;
    if (!_cancel_requested(engine)) {
        _set_status(engine, "Verifying installed tools...", 0.97f);
        _probe_tools_sync(engine, true);
        _set_progress(engine, 1.0f);
    }
}

static void _update_progress_line(Engine& engine, const std::string& line, void*) {
    size_t a = line.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return;
    size_t b = line.find_last_not_of(" \t\r\n");
    _set_status(engine, line.substr(a, b - a + 1), -1.0f);
}

void _update_ytdlp_sync(Engine& engine) {
    std::string path;
    {
        std::lock_guard<std::mutex> g(engine.lock);
        path = engine.ytdlp_path;
    }
    if (path.empty()) {
        _set_error(engine, "yt-dlp.exe not found");
        _set_status(engine, "yt-dlp not found", 0.0f);
        return;
    }
    _set_status(engine, "Updating yt-dlp...", 0.25f);
    Tracked_Run run = _run_tracked_process(engine, {path, "-U"}, "", _update_progress_line, nullptr, false);
    if (run.cancelled) {
        _set_status(engine, "Update cancelled", 0.0f);
    } else if (run.started && run.exit_code == 0) {
        _set_status(engine, "Verifying updated yt-dlp...", 0.9f);
        _probe_tools_sync(engine, true);
        _set_progress(engine, 1.0f);
    } else {
        _set_error(engine, _fmt("yt-dlp -U exited with code %d", run.started ? run.exit_code : -1));
        _set_status(engine, "yt-dlp update failed", 0.0f);
    }
}

}  // namespace vantle
