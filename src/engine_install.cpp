// Engine jobs that change the disk: checked downloads with curl, the install of yt-dlp, FFmpeg
// and Deno into the per-user bin folder, and yt-dlp's update.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <deque>

#include "engine.h"
#include "platform_win.h"
#include "text.h"

namespace vantle {

// Puts downloaded tools into the engine's bin folder: curl fetches each file under a temporary
// name, its checksum is compared, and only then does it take the final name. An install job runs
// its steps in the order yt-dlp, ffmpeg, Deno, and finishes with a probe of what is on disk. A
// step that returns false has already reported its failure or cancellation, so its caller simply
// stops. The jobs block the calling thread, share their state through the Engine, and hold
// engine.lock just long enough to copy or set fields. The yt-dlp update tries the program's own
// updater first where it may, and otherwise falls back on the same install path.
static std::string _fmt(const char* format, int value) {
    char buf[256];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

// The format must hold exactly one %s and no other conversion. Text beyond 511 characters is cut
// off by snprintf, not overrun.
static std::string _fmt(const char* format, const std::string& value) {
    char buf[512];
    std::snprintf(buf, sizeof buf, format, value.c_str());
    return buf;
}

// Copies the channel under the lock and builds the table after releasing it. The channel matters
// for the download sources; code here that needs just a program or file name calls
// _engine_sources() without one.
static Engine_Sources _sources_of(Engine& engine) {
    Ytdlp_Channel channel;
    {
        std::lock_guard<std::mutex> g(engine.lock);
        channel = engine.channel;
    }
    return _engine_sources(channel);
}

static int _stall_seconds(Engine& engine) {
    std::lock_guard<std::mutex> g(engine.lock);
    // Zero or a negative setting means 30 seconds, so curl is never given a limit of 0, which
    // would switch its low-speed check off.
    return engine.stall_seconds > 0 ? engine.stall_seconds : 30;
}

// Steps ask this after a failed download to tell a cancel from a real failure. The answer must be
// read before _install_wrap_up, which resets the flag.
static bool _cancel_requested(Engine& engine) {
    std::lock_guard<std::mutex> g(engine.lock);
    return engine.cancel_requested;
}

// Turns a curl progress line into a place on the whole job's bar. With base 0.25 and span 0.58,
// "45.0%" gives 0.25 + 0.58 * 0.45 = 0.511, while the status text shows the download's own figure,
// "(45%)". user_data must point to a live Curl_Progress.
void _curl_progress_line(Engine& engine, const std::string& line, void* user_data) {
    const Curl_Progress& p = *static_cast<const Curl_Progress*>(user_data);
    // The last percent sign counts, so if several updates arrive in one line the newest is used.
    size_t percent = line.rfind('%');
    if (percent == std::string::npos || percent == 0) return;
    size_t start = percent;
    // Walks left over digits and dots, so "#### 45.2%" yields "45.2" and the bar's own characters
    // stay out of the number.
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

// The exact length keeps digests of another algorithm, and ordinary words in a list, from being
// taken for the wanted checksum.
static bool _is_hex_digest(const std::string& s, size_t length) {
    if (s.size() != length) return false;
    for (char c : s) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// Reads lines of the form "digest  name" and returns the first fitting digest in lower case, or an
// empty string when none fits, which _verify_download treats as a refusal. With asset_name
// "a.zip", the line "AB12...  *a.zip" matches once the star is dropped; a line for "b.zip" is
// passed over unless single_sum is set.
std::string _checksum_from_list(const std::string& list, const Engine_Download& source) {
    // Lengths are in hex digits: MD5 has 128 bits, so 32 digits, and SHA-256 has 256 bits, so 64.
    size_t length = source.kind == Checksum_Kind::Md5 ? 32 : 64;
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find('\n', start);
        if (end == std::string::npos) end = list.size();
        std::string line = list.substr(start, end - start);
        // Moves on before any of the continue statements below, which would otherwise read the
        // same line forever. For a last line without a newline this passes list.size() and ends
        // the loop.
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
                // Takes the rest of the line rather than one word, so a file name with spaces in
                // it still compares whole.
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
    // A list left from an earlier run must not stand in for the one fetched now.
    platform_delete_file(list_path);
    Tracked_Run run;
    if (!source.sums_url.empty()) {
        const std::string stall = std::to_string(_stall_seconds(engine));
        run = _run_tracked_process(engine, {curl, "-L", "--fail", "--silent", "--show-error", "--connect-timeout",
                                            stall, "--speed-limit", "1", "--speed-time", stall, "-o", list_path,
                                            source.sums_url},
                                   "", nullptr, nullptr, false);
    }
    std::string list;
    // The list is read only after curl ended with 0; a partial file from a broken transfer is
    // ignored.
    bool have_list = run.started && !run.cancelled && run.exit_code == 0 && platform_read_file(list_path, list);
    platform_delete_file(list_path);
    if (run.cancelled) {
        error = "Cancelled";
        return false;
    }
    if (!source.sums_url.empty() && !run.started) {
        error = "Failed to launch " + curl;
        return false;
    }
    // 28 is curl's exit code for a timeout, which covers both the connection limit and the
    // low-speed limit passed above.
    if (run.exit_code == 28) {
        error = _fmt("The checksum list for %s did not arrive: no progress for ", source.asset_name) +
                std::to_string(_stall_seconds(engine)) + " s";
        return false;
    }
    // A list that could not be fetched and a list without this file end the same way: no expected
    // digest, so the download is refused.
    std::string expected = have_list ? _checksum_from_list(list, source) : std::string();
    if (expected.empty()) {
        error = _fmt("Checksum not available for %s", source.asset_name);
        return false;
    }
    std::string actual =
        source.kind == Checksum_Kind::Md5 ? platform_md5_file(part) : platform_sha256_file(part);
    // The expected digest is already lower case, so the computed one is lowered to match. An empty
    // computed digest cannot pass, since expected is not empty here.
    if (ascii_lower(actual) != expected) {
        error = _fmt("Checksum mismatch for %s", source.asset_name);
        return false;
    }
    return true;
}

// Leaves the file at dest untouched until the new one has passed its checksum, and removes the
// .part file on every failure. base and span give this download's share of the job's bar. On
// false, error holds the reason, but setting the engine's error and final status is left to the
// caller.
bool _download_with_curl(Engine& engine, const Engine_Download& source, const std::string& dest,
                         const std::string& label, float base, float span, std::string& error) {
    error.clear();
    std::string part = dest + ".part";
    // With no old .part around, the existence check after the run proves that this curl wrote the
    // file.
    platform_delete_file(part);
    std::string curl = _engine_sources().curl_program;
    Curl_Progress progress{base, span, label};
    // curl's own limits end a transfer that stops moving, so a silent server is never a dead end.
    const std::string stall = std::to_string(_stall_seconds(engine));
    // --fail makes an HTTP error a non-zero exit instead of saving the error page as the file, and
    // --progress-bar prints the percentages that _curl_progress_line reads. The stall limit ends a
    // transfer slower than 1 byte per second for that long; a slow but moving download has no
    // total time limit.
    Tracked_Run run = _run_tracked_process(engine,
                                           {curl, "-L", "--fail", "--progress-bar", "--connect-timeout", stall,
                                            "--speed-limit", "1", "--speed-time", stall, "-o", part, source.url},
                                           "", _curl_progress_line, &progress, false);
    // Cancellation is checked before the exit code, because a stopped curl would otherwise be
    // reported as a failed download.
    if (run.cancelled) {
        platform_delete_file(part);
        error = "Cancelled";
        return false;
    }
    if (!run.started) {
        platform_delete_file(part);
        error = "Failed to launch " + curl;
        return false;
    }
    if (run.exit_code == 28) {
        platform_delete_file(part);
        error = "Download stopped: no progress for " + stall + " s";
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
    // When the rename fails a copy is tried. If that fails too, dest is deleted so that half a
    // program is not left under the final name.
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

// Searches the whole extracted tree, since the archive's folder layout may vary, and moves both
// programs into bin_dir. The result depends on ffmpeg alone: a missing ffprobe does not fail the
// install. Names compare without regard to case and are placed in lower case; if a name occurs
// twice, the later one placed wins.
bool _install_ffmpeg_binaries(const std::string& source_dir, const std::string& bin_dir) {
    Engine_Sources src = _engine_sources();
    const std::string ffmpeg = ascii_lower(src.ffmpeg_file);
    const std::string ffprobe = ascii_lower(src.ffprobe_file);
    bool installed_ffmpeg = false;
    // Breadth first; the depth bound keeps a symlinked folder loop from running forever.
    std::deque<std::pair<std::string, int>> folders = {{source_dir, 0}};
    while (!folders.empty()) {
        // This copies the entry; a reference into the deque would dangle after pop_front.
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
            // A match that could not be placed does not end the search, as another copy deeper in
            // the tree may still succeed.
            if (!placed) continue;
            platform_set_executable(target);
            if (lower == ffmpeg) installed_ffmpeg = true;
        }
    }
    return installed_ffmpeg;
}

// Ends an install job that failed or was cancelled: re-probe so the found flags match the disk
// (a tool placed before the cancel is found), keeping the failure's status text. Only shutdown
// skips it.
static void _install_wrap_up(Engine& engine) {
    {
        std::lock_guard<std::mutex> g(engine.lock);
        if (engine.shutting_down) return;
        // The cancel has been dealt with by now. Left set, the flag would make the next job's
        // steps stop at once. On shutdown the return above keeps it set.
        engine.cancel_requested = false;
    }
    _probe_tools_sync(engine, false);
}

// The error and status are set before the wrap-up, whose probe then brings the found flags up to
// date.
static void _install_fail(Engine& engine, const std::string& error, const char* status) {
    _set_error(engine, error);
    _set_status(engine, status, 0.0f);
    _install_wrap_up(engine);
}

// Leaves the engine's error alone, because a cancel is not a failure.
static void _install_cancelled(Engine& engine) {
    _set_status(engine, "Installation cancelled", 0.0f);
    _install_wrap_up(engine);
}

// A fresh install is the current release, whatever its version's date says.
static void _write_installed_stamp(const std::string& bin_dir) {
    const int today = engine_today_stamp();
    char day[16];
    // The stamp is a number of the form yyyymmdd: 20250307 splits into 2025, 3 and 7 and is
    // written as "2025-03-07".
    std::snprintf(day, sizeof day, "%04d-%02d-%02d", today / 10000, today / 100 % 100, today % 100);
    platform_write_file(_installed_stamp_path(bin_dir), std::string(day) + "\n");
}

// Returns false when the job ended (failure or cancellation).
static bool _install_ytdlp_step(Engine& engine, const Engine_Sources& src, const std::string& bin_dir,
                                bool with_ffmpeg) {
    const std::string label = "Downloading " + src.ytdlp_file;
    _set_status(engine, label + "...", 0.02f);
    std::string dest = platform_join(bin_dir, src.ytdlp_file);
    std::string error;
    // With ffmpeg to follow, this download fills the bar up to 0.25; otherwise it runs to 0.9.
    if (_download_with_curl(engine, src.ytdlp, dest, label, 0.0f, with_ffmpeg ? 0.25f : 0.9f, error)) {
        platform_set_executable(dest);
        // Written only after the verified file is in place, so a failed download leaves the
        // earlier stamp as it was.
        _write_installed_stamp(bin_dir);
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
    // After yt-dlp this download covers 0.25 to 0.83, and without it 0 to 0.78. Both stay below
    // the 0.92 set when the binaries are placed.
    float base = with_ytdlp ? 0.25f : 0.0f;
    float span = with_ytdlp ? 0.58f : 0.78f;
    std::string archive = platform_join(bin_dir, src.archive_file);
    // The temporary folder lies inside bin_dir, so moving the programs out is normally a rename on
    // one volume and not a copy.
    std::string extract_dir = platform_join(bin_dir, "_ffmpeg_tmp");

    _set_status(engine, "Downloading ffmpeg package...", base);
    std::string error;
    bool ok = _download_with_curl(engine, src.ffmpeg, archive, "Downloading ffmpeg", base, span, error);
    // The mirror is tried after a real failure only; a cancel must not start a second download. If
    // both fail, the error reported is the mirror's, since each download clears the text first.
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
    // Remains of an interrupted install could hold old binaries that the search would pick up. A
    // plain file of that name would also block the folder.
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
        // The code is -1 when tar could not be started at all, which sets that case apart from
        // tar's own exit codes.
        _install_fail(engine,
                      _fmt("%s failed to extract the ffmpeg archive", src.tar_program) +
                          _fmt(" (code %d)", tar.started ? tar.exit_code : -1),
                      "ffmpeg extract failed");
        return false;
    }

    _set_status(engine, "Installing ffmpeg binaries...", 0.92f);
    // The result is kept and judged after the cleanup, so the archive and the temporary folder go
    // away on success and failure alike.
    bool placed = _install_ffmpeg_binaries(extract_dir, bin_dir);
    platform_delete_file(archive);
    platform_delete_tree(extract_dir);
    if (!placed) {
        _install_fail(engine, src.ffmpeg_file + " was not found inside the extracted archive", "ffmpeg install failed");
        return false;
    }
    return true;
}

// Downloads Deno's archive, takes the program out, checks that it answers, and only then puts it
// in place of the old one. Returns false when the job ended (failure or cancellation).
static bool _install_deno_step(Engine& engine, const Engine_Sources& src, const std::string& bin_dir, float base,
                               float span) {
    if (_cancel_requested(engine)) {
        _install_cancelled(engine);
        return false;
    }
    const std::string archive = platform_join(bin_dir, "deno.zip");
    // The new program is unpacked beside the old one, which keeps working until the new one has
    // been tried.
    const std::string fresh = platform_join(bin_dir, src.deno_file + ".new");
    const std::string dest = platform_join(bin_dir, src.deno_file);
    _set_status(engine, "Downloading Deno...", base);
    std::string error;
    // The download takes 85% of this step's share. For Deno alone, base 0 and span 0.95 put the
    // end of the download at about 0.81; the rest is for unpacking and the trial run.
    bool ok = _download_with_curl(engine, src.deno, archive, "Downloading Deno", base, span * 0.85f, error);
    if (ok) {
        _set_status(engine, "Extracting Deno...", base + span * 0.85f);
        ok = _engine_unzip_member(engine, archive, src.deno_file, fresh, error);
    }
    platform_delete_file(archive);
    if (ok) {
        platform_set_executable(fresh);
        // An exit code of 0 is not enough: the first output line must also hold a version that can
        // be read. This catches a program built for another system, or one that starts but is not
        // Deno.
        Tracked_Run run = _run_tracked_process(engine, {fresh, "--version"}, "", nullptr, nullptr, true, 30000);
        if (run.cancelled) {
            error = "Cancelled";
            ok = false;
        } else if (!run.started || run.exit_code != 0 ||
                   engine_deno_version_token(_first_output_line(run.output)).empty()) {
            error = "The downloaded Deno does not run";
            ok = false;
        }
    }
    if (ok) {
        platform_delete_file(dest);
        ok = platform_rename_replace(fresh, dest);
        if (!ok) error = "Deno could not be moved into the bin folder";
    }
    // After a successful rename nothing is left under this name; on the other paths this removes
    // the rejected or unused program.
    platform_delete_file(fresh);
    if (ok) return true;
    if (_cancel_requested(engine)) {
        _install_cancelled(engine);
    } else {
        _install_fail(engine, error, "Deno install failed");
    }
    return false;
}

// Has no return value: the outcome is in the engine's error, status and found flags. Each step
// runs only if the one before it succeeded, and tools already placed stay when a later step fails.
void _install_tools_sync(Engine& engine, bool install_ytdlp, bool install_ffmpeg, bool install_deno) {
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
    // One table serves the whole job, so a channel change while it runs cannot mix sources.
    Engine_Sources src = _sources_of(engine);
    if (install_ytdlp && !_install_ytdlp_step(engine, src, bin_dir, install_ffmpeg)) return;
    if (install_ffmpeg && !_install_ffmpeg_step(engine, src, bin_dir, install_ytdlp)) return;
    if (install_deno) {
        // Deno comes last, in what is left of the bar.
        const float base = install_ffmpeg ? 0.92f : install_ytdlp ? 0.25f : 0.0f;
        // The span is whatever remains up to 0.95: 0.95 for Deno alone, 0.70 after yt-dlp, 0.03
        // after ffmpeg. The bar thus never passes the 0.97 used for verifying.
        if (!_install_deno_step(engine, src, bin_dir, base, 0.95f - base)) return;
    }
    // Catches a cancel that came after the last step's own checks. The tools are in place by then,
    // and the wrap-up's probe still finds them.
    if (!_cancel_requested(engine)) {
        _set_status(engine, "Verifying installed tools...", 0.97f);
        _probe_tools_sync(engine, true);
        _set_progress(engine, 1.0f);
    } else {
        _install_cancelled(engine);
    }
}

static void _update_progress_line(Engine& engine, const std::string& line, void* user_data) {
    size_t a = line.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return;
    size_t b = line.find_last_not_of(" \t\r\n");
    std::string text = line.substr(a, b - a + 1);
    _set_status(engine, text, -1.0f);
    // The last ERROR line (or, without one, the last line) is yt-dlp's own reason.
    std::string& said = *static_cast<std::string*>(user_data);
    // Once an ERROR line is held, only another one replaces it: "Checking", "ERROR: no access",
    // "Done" leaves "ERROR: no access".
    if (text.rfind("ERROR:", 0) == 0 || said.rfind("ERROR:", 0) != 0) said = text;
}

// Installs the current release into the tool folder, where it wins the lookup; a copy elsewhere
// (the system's, a package manager's) is never touched.
static void _update_by_install(Engine& engine) {
    _set_status(engine, "Installing the current yt-dlp...", 0.05f);
    _install_tools_sync(engine, true, false, false);
}

// Lets a copy in the tool folder update itself with -U, and replaces it by a fresh install if that
// fails. A missing copy, or one outside the folder, goes straight to the install.
void _update_ytdlp_sync(Engine& engine) {
    std::string path, bin_dir;
    {
        std::lock_guard<std::mutex> g(engine.lock);
        path = engine.ytdlp_path;
        bin_dir = engine.bin_dir;
        // Emptied at the start, so a note found after the job tells of this run and not an earlier
        // one.
        _replace_str(engine.ytdlp_update_note, "");
    }
    if (path.empty() || !_ytdlp_in_tool_folder(path, bin_dir)) {
        _update_by_install(engine);
        return;
    }
    _set_status(engine, "Updating yt-dlp...", 0.25f);
    std::string said;
    Tracked_Run run = _run_tracked_process(engine, {path, "-U"}, "", _update_progress_line, &said, false);
    if (run.cancelled) {
        _set_status(engine, "Update cancelled", 0.0f);
        // A cancel ends the job here without the fallback install, and the wrap-up resets the flag
        // for the next job.
        _install_wrap_up(engine);
    } else if (run.started && run.exit_code == 0) {
        _set_status(engine, "Verifying updated yt-dlp...", 0.9f);
        _probe_tools_sync(engine, true);
        _set_progress(engine, 1.0f);
    } else {
        // Gives, for example, "yt-dlp -U exited with code 1: ERROR: no access"; the code is -1
        // when the program did not start.
        std::string note = _fmt("yt-dlp -U exited with code %d", run.started ? run.exit_code : -1);
        if (!said.empty()) note += ": " + said;
        {
            std::lock_guard<std::mutex> g(engine.lock);
            // The reason goes into the note and not the engine's error, because the install that
            // follows may still succeed. The guard's block must close before that call:
            // _install_tools_sync takes the same lock, and a std::mutex locked twice by one thread
            // can hang.
            _replace_str(engine.ytdlp_update_note, note);
        }
        _update_by_install(engine);
    }
}

}  // namespace vantle
