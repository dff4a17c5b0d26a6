// Where the engine fetches its tools on Linux and other POSIX systems, and what they are called.
// Every address can be replaced through an environment variable (tests point them at local files).
#include <cstdlib>
#include <string>

#include "engine.h"

namespace vantle {

// An unset variable and one set to "" both give the fallback. The value is copied at once, because
// the storage behind getenv can change with the environment.
static std::string _address(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != '\0' ? std::string(value) : std::string(fallback);
}

#if defined(__aarch64__)
// Each asset name serves twice below: as the tail of the download address and as asset_name. One
// macro for both keeps them from drifting apart.
#define VANTLE_YTDLP_ASSET "yt-dlp_linux_aarch64"
#define VANTLE_FFMPEG_ASSET "ffmpeg-master-latest-linuxarm64-gpl.tar.xz"
#define VANTLE_MIRROR_ASSET "ffmpeg-release-arm64-static.tar.xz"
#define VANTLE_DENO_ASSET "deno-aarch64-unknown-linux-gnu.zip"
#else
// Every target other than 64-bit ARM gets the x86-64 builds.
#define VANTLE_YTDLP_ASSET "yt-dlp_linux"
#define VANTLE_FFMPEG_ASSET "ffmpeg-master-latest-linux64-gpl.tar.xz"
#define VANTLE_MIRROR_ASSET "ffmpeg-release-amd64-static.tar.xz"
#define VANTLE_DENO_ASSET "deno-x86_64-unknown-linux-gnu.zip"
#endif

// These are macros rather than constants so that neighbouring literals join at compile time. The
// download prefixes must keep their final slash, because the asset name follows directly.
#define VANTLE_YTDLP_RELEASE "https://github.com/yt-dlp/yt-dlp/releases/latest/download/"
#define VANTLE_YTDLP_LATEST "https://github.com/yt-dlp/yt-dlp/releases/latest"
#define VANTLE_NIGHTLY_RELEASE "https://github.com/yt-dlp/yt-dlp-nightly-builds/releases/latest/download/"
#define VANTLE_NIGHTLY_LATEST "https://github.com/yt-dlp/yt-dlp-nightly-builds/releases/latest"
#define VANTLE_DENO_RELEASE "https://github.com/denoland/deno/releases/latest/download/"
#define VANTLE_DENO_LATEST "https://github.com/denoland/deno/releases/latest"
// Here "latest" is the name of the release tag itself, so it comes after "download" and not before
// it as in the addresses above.
#define VANTLE_FFMPEG_RELEASE "https://github.com/BtbN/FFmpeg-Builds/releases/download/latest/"
#define VANTLE_MIRROR_RELEASE "https://johnvansickle.com/ffmpeg/releases/"

// Builds a fresh table on each call, so the environment is read again every time. The channel
// decides only the yt-dlp addresses; FFmpeg and Deno are the same for both.
Engine_Sources _engine_sources(Ytdlp_Channel channel) {
    const bool nightly = channel == Ytdlp_Channel::Nightly;
    const char* release = nightly ? VANTLE_NIGHTLY_RELEASE : VANTLE_YTDLP_RELEASE;
    Engine_Sources s;
    s.ytdlp_file = "yt-dlp";
    s.deno_file = "deno";
    s.ffmpeg_file = "ffmpeg";
    s.ffprobe_file = "ffprobe";
    s.archive_file = "ffmpeg_pkg.tar.xz";
    s.curl_program = "curl";
    s.tar_program = "tar";

    // The joined temporary lives until the end of the full statement, and _address returns its own
    // string, so passing c_str() leaves no dangling pointer.
    s.ytdlp.url = _address("VANTLE_YTDLP_URL", (std::string(release) + VANTLE_YTDLP_ASSET).c_str());
    s.ytdlp.sums_url = _address("VANTLE_YTDLP_SUMS_URL", (std::string(release) + "SHA2-256SUMS").c_str());
    // A variable that is set wins over both channels, so the channel makes no difference to that
    // address.
    s.latest_url = _address("VANTLE_YTDLP_LATEST_URL", nightly ? VANTLE_NIGHTLY_LATEST : VANTLE_YTDLP_LATEST);
    // The asset name stays fixed even when the address is replaced.
    s.ytdlp.asset_name = VANTLE_YTDLP_ASSET;

    s.ffmpeg.url = _address("VANTLE_FFMPEG_URL", VANTLE_FFMPEG_RELEASE VANTLE_FFMPEG_ASSET);
    s.ffmpeg.sums_url = _address("VANTLE_FFMPEG_SUMS_URL", VANTLE_FFMPEG_RELEASE "checksums.sha256");
    s.ffmpeg.asset_name = VANTLE_FFMPEG_ASSET;

    // This mirror publishes only an MD5 list beside each archive.
    s.ffmpeg_mirror.url = _address("VANTLE_FFMPEG_MIRROR_URL", VANTLE_MIRROR_RELEASE VANTLE_MIRROR_ASSET);
    // The digest address is the archive's own address with ".md5" added.
    s.ffmpeg_mirror.sums_url =
        _address("VANTLE_FFMPEG_MIRROR_SUMS_URL", VANTLE_MIRROR_RELEASE VANTLE_MIRROR_ASSET ".md5");
    s.ffmpeg_mirror.asset_name = VANTLE_MIRROR_ASSET;
    s.ffmpeg_mirror.kind = Checksum_Kind::Md5;
    // Marks a digest file that belongs to one archive, unlike the lists used for yt-dlp and the
    // main FFmpeg build, which are shared by a whole release.
    s.ffmpeg_mirror.single_sum = true;

    // Deno puts one ".sha256sum" beside each archive.
    s.deno.url = _address("VANTLE_DENO_URL", VANTLE_DENO_RELEASE VANTLE_DENO_ASSET);
    s.deno.sums_url = _address("VANTLE_DENO_SUMS_URL", VANTLE_DENO_RELEASE VANTLE_DENO_ASSET ".sha256sum");
    s.deno.asset_name = VANTLE_DENO_ASSET;
    s.deno.single_sum = true;
    s.deno_latest_url = _address("VANTLE_DENO_LATEST_URL", VANTLE_DENO_LATEST);
    return s;
}

}  // namespace vantle
