// The link helpers: any text as a pasted or dropped address, trimmed, cleaned, classified, its
// YouTube id taken, and the thumbnail address worked out from it; and as a pasted list or a .txt /
// .csv link file, each link found going through the same helpers.
// fuzz-seeds: ../shared/fixtures/ytdlp/*/*/args.txt
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "links.h"
#include "thumbnail.h"
#include "ytdlp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    vantle::_ytdlp_trim(text);
    const std::string clean = vantle::_sanitize_url(text);
    vantle::ytdlp_is_media_url(text);
    vantle::ytdlp_is_youtube_address(clean);
    const std::string id = vantle::_youtube_video_id(clean);
    vantle::ytdlp_youtube_watch_url(id);
    vantle::thumbnail_url_for_video(id, clean, vantle::ytdlp_is_youtube_address(clean));
    vantle::thumbnail_url_for_video(std::string(text), std::string(text), true);
    vantle::thumbnail_extractor_is_youtube(std::string(text));
    vantle::links_is_list_name(text);
    for (bool csv : {false, true}) {
        const std::vector<std::string> links = vantle::links_from_file_text(text, csv);
        if (links.size() > vantle::links_max_count) __builtin_trap();
        for (const std::string& link : links) {
            if (!vantle::ytdlp_is_media_url(link)) __builtin_trap();  // only links are listed
            vantle::_youtube_video_id(vantle::_sanitize_url(link));
        }
    }
    if (vantle::links_from_text(text).size() > vantle::links_max_count) __builtin_trap();
    return 0;
}
