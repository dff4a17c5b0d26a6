// The inspection JSON publisher: any bytes as yt-dlp's metadata output, evaluated (single video and
// whole list, after exit 0 and exit 1) and published into a preview, as the inspection worker does;
// also as a failed run's text.
// fuzz-seeds: ../shared/fixtures/ytdlp/*/*/info.json
#include <cstdint>
#include <mutex>
#include <string_view>

#include "ytdlp.h"
#include "ytdlp_ops.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view output(reinterpret_cast<const char*>(data), size);
    // Exit 1 too: a list printed by a run that could not read some of its entries is still published.
    for (int exit_code : {0, 1}) {
        for (bool full_playlist : {false, true}) {
            vantle::Inspect_Outcome o =
                vantle::_inspect_evaluate(exit_code, output, "http://127.0.0.1/v", full_playlist, 7);
            vantle::Downloader d;
            std::lock_guard<std::mutex> hold(d.lock);
            vantle::_inspect_publish_locked(d, o);
        }
    }
    vantle::_inspect_error_message(output, 1);
    return 0;
}
