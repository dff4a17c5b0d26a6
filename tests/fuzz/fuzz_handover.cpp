// The single-instance hand-over: any bytes as a message another local process sent to the running
// program's socket or pipe, and as a vantle:// address or command-line argument a browser passed.
// What comes out is only ever media links, at most the list limit.
// fuzz-options: -max_len=65536
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "instance.h"
#include "links.h"
#include "ytdlp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> links;
    if (vantle::instance_parse_message(text, links)) {
        if (links.size() > vantle::links_max_count) __builtin_trap();
        for (const std::string& link : links)
            if (!vantle::ytdlp_is_media_url(link)) __builtin_trap();
        // What a later start would send back holds the same links.
        std::vector<std::string> again;
        if (!vantle::instance_parse_message(vantle::instance_encode_message(links), again) || again != links)
            __builtin_trap();
    } else if (!links.empty()) {
        __builtin_trap();
    }
    const std::string link = vantle::instance_link_from_scheme(text);
    if (!link.empty() && !vantle::ytdlp_is_media_url(link)) __builtin_trap();
    const std::vector<std::string> from_args = vantle::instance_links_from_args({"vantle", std::string(text), "--lang", std::string(text)});
    for (const std::string& l : from_args)
        if (!vantle::ytdlp_is_media_url(l)) __builtin_trap();
    return 0;
}
