// Where the engine fetches its tools on Windows, and the system curl.exe and tar.exe it uses.
// Every address can be replaced through an environment variable (tests point them at local files).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdlib>

#include "engine.h"
#include "platform_win.h"
#include "win_text.h"

namespace vantle {

// Reads the wide environment and converts to UTF-8, since the addresses are kept as narrow
// strings. An empty result selects the fallback, so setting a variable to nothing does not blank
// an address.
static std::string _address(const wchar_t* variable, const char* fallback) {
    std::string value = win_utf8(_wgetenv(variable));
    return value.empty() ? std::string(fallback) : value;
}

// Prefers the full path, which leaves no doubt about which program runs. If that file does not
// exist, the bare name is returned and finding the program is left to the process start.
static std::string _system_tool(const char* full_path, const char* bare_name) {
    return platform_file_exists(full_path) ? std::string(full_path) : std::string(bare_name);
}

// The download prefixes end in a slash because file names are joined straight onto them, partly by
// the preprocessor's neighbouring literals and partly at run time.
#define VANTLE_YTDLP_RELEASE "https://github.com/yt-dlp/yt-dlp/releases/latest/download/"
#define VANTLE_YTDLP_LATEST "https://github.com/yt-dlp/yt-dlp/releases/latest"
#define VANTLE_NIGHTLY_RELEASE "https://github.com/yt-dlp/yt-dlp-nightly-builds/releases/latest/download/"
#define VANTLE_NIGHTLY_LATEST "https://github.com/yt-dlp/yt-dlp-nightly-builds/releases/latest"
#define VANTLE_DENO_RELEASE "https://github.com/denoland/deno/releases/latest/download/"
#define VANTLE_DENO_LATEST "https://github.com/denoland/deno/releases/latest"
#define VANTLE_FFMPEG_RELEASE "https://github.com/BtbN/FFmpeg-Builds/releases/download/latest/"
// There is no choice by architecture here: FFmpeg and Deno are fetched as x86-64 builds.
#define VANTLE_FFMPEG_ASSET "ffmpeg-master-latest-win64-gpl.zip"
#define VANTLE_DENO_ASSET "deno-x86_64-pc-windows-msvc.zip"
// This is the address of the archive itself, not of a folder, so the digest's address is made by
// adding a suffix to it.
#define VANTLE_MIRROR_ADDRESS "https://www.gyan.dev/ffmpeg/builds/ffmpeg-release-essentials.zip"

// Fills the table anew on each call, reading the environment and looking for the system tools
// every time. Only the yt-dlp release and latest addresses depend on the channel.
Engine_Sources _engine_sources(Ytdlp_Channel channel) {
    const bool nightly = channel == Ytdlp_Channel::Nightly;
    // A std::string, so that the file names below can be added with a plus sign.
    const std::string release = nightly ? VANTLE_NIGHTLY_RELEASE : VANTLE_YTDLP_RELEASE;
    Engine_Sources s;
    s.ytdlp_file = "yt-dlp.exe";
    s.deno_file = "deno.exe";
    s.ffmpeg_file = "ffmpeg.exe";
    s.ffprobe_file = "ffprobe.exe";
    s.archive_file = "ffmpeg_pkg.zip";
    // Both tools are looked up separately, so one can come from the system folder while the other
    // falls back to its bare name.
    s.curl_program = _system_tool("C:\\Windows\\System32\\curl.exe", "curl.exe");
    s.tar_program = _system_tool("C:\\Windows\\System32\\tar.exe", "tar.exe");

    s.ytdlp.url = _address(L"VANTLE_YTDLP_URL", (release + "yt-dlp.exe").c_str());
    s.ytdlp.sums_url = _address(L"VANTLE_YTDLP_SUMS_URL", (release + "SHA2-256SUMS").c_str());
    // When the variable is set, its address is used for both channels.
    s.latest_url = _address(L"VANTLE_YTDLP_LATEST_URL", nightly ? VANTLE_NIGHTLY_LATEST : VANTLE_YTDLP_LATEST);
    // Must equal the file name at the end of the default address; replacing the address does not
    // change it.
    s.ytdlp.asset_name = "yt-dlp.exe";

    s.ffmpeg.url = _address(L"VANTLE_FFMPEG_URL", VANTLE_FFMPEG_RELEASE VANTLE_FFMPEG_ASSET);
    s.ffmpeg.sums_url = _address(L"VANTLE_FFMPEG_SUMS_URL", VANTLE_FFMPEG_RELEASE "checksums.sha256");
    s.ffmpeg.asset_name = VANTLE_FFMPEG_ASSET;

    // The mirror keeps one SHA-256 digest beside each archive.
    s.ffmpeg_mirror.url = _address(L"VANTLE_FFMPEG_MIRROR_URL", VANTLE_MIRROR_ADDRESS);
    s.ffmpeg_mirror.sums_url = _address(L"VANTLE_FFMPEG_MIRROR_SUMS_URL", VANTLE_MIRROR_ADDRESS ".sha256");
    // Repeats the last segment of VANTLE_MIRROR_ADDRESS, so the two have to be changed together.
    s.ffmpeg_mirror.asset_name = "ffmpeg-release-essentials.zip";
    s.ffmpeg_mirror.kind = Checksum_Kind::Sha256;
    // The digest file covers this one archive, whereas the main build's checksums.sha256 covers a
    // whole release.
    s.ffmpeg_mirror.single_sum = true;

    // Deno puts one ".sha256sum" beside each archive.
    s.deno.url = _address(L"VANTLE_DENO_URL", VANTLE_DENO_RELEASE VANTLE_DENO_ASSET);
    s.deno.sums_url = _address(L"VANTLE_DENO_SUMS_URL", VANTLE_DENO_RELEASE VANTLE_DENO_ASSET ".sha256sum");
    s.deno.asset_name = VANTLE_DENO_ASSET;
    s.deno.single_sum = true;
    // Kept apart from latest_url, so the Deno check and the yt-dlp check can be redirected
    // independently.
    s.deno_latest_url = _address(L"VANTLE_DENO_LATEST_URL", VANTLE_DENO_LATEST);
    return s;
}

}  // namespace vantle
