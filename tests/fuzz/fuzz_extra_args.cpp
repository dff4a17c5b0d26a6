// The extra yt-dlp arguments of the settings: any text as the one line typed (or read back from
// vantle.ini), split as a shell would and screened; what the argument list receives is never a
// refused switch and never a "--" of its own. What the database keeps of the line (and of the
// text as a proxy) holds no secret, splits again, and holds none when looked at once more.
// fuzz-options: -max_len=2048
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ytdlp_options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> words;
    std::string error;
    const bool ok = vantle::ytdlp_split_args(text, words, error);
    if (!ok && error.empty()) __builtin_trap();
    const std::vector<std::string> refused = vantle::ytdlp_refused_args(words);
    vantle::Download_Options o;
    o.extra_args = std::string(text);
    o.rate_limit = std::string(text.substr(0, 16));
    o.retries = std::string(text.substr(0, 8));
    std::vector<std::string> args;
    vantle::_append_download_option_args(args, o, vantle::Best_1080p_MP4);
    if (std::find(args.begin(), args.end(), "--") != args.end()) __builtin_trap();
    if (!vantle::ytdlp_refused_args(args).empty()) __builtin_trap();
    if ((!ok || !refused.empty()) && args.size() > 16) __builtin_trap();  // only the network part then
    bool secret = false, again = true;
    const std::string kept = vantle::ytdlp_extra_args_without_secrets(text, &secret);
    if (!secret && kept != text) __builtin_trap();
    if (!vantle::ytdlp_split_args(kept, words, error)) __builtin_trap();
    if (vantle::ytdlp_extra_args_without_secrets(kept, &again) != kept || again) __builtin_trap();
    const std::string proxy = vantle::ytdlp_proxy_without_credentials(text, &secret);
    if (proxy.size() > text.size() || (!secret && proxy != text)) __builtin_trap();
    vantle::ytdlp_proxy_without_credentials(proxy, &again);
    if (again) __builtin_trap();
    vantle::ytdlp_rate_limit_is_valid(text);
    vantle::ytdlp_seconds_is_valid(text);
    vantle::ytdlp_retries_is_valid(text);
    return 0;
}
