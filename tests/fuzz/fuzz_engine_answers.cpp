// What the engine reads from outside: a release server's HEAD response (the latest tag), a checksum
// list, and the tools' version lines. Any bytes; a tag found is a date version, a digest found is
// hex of the right length.
// fuzz-options: -max_len=4096
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string tag = vantle::engine_tag_from_redirect(vantle::engine_location_header(text));
    if (!tag.empty() && vantle::engine_version_stamp(tag) == 0) __builtin_trap();
    vantle::Engine_Download source;
    source.asset_name = "deno-x86_64-unknown-linux-gnu.zip";
    for (bool single : {false, true}) {
        source.single_sum = single;
        const std::string digest = vantle::_checksum_from_list(text, source);
        if (!digest.empty() && digest.size() != 64) __builtin_trap();
        for (char c : digest)
            if (!std::isxdigit(static_cast<unsigned char>(c))) __builtin_trap();
    }
    const std::string deno = vantle::engine_deno_version_token(text);
    if (!deno.empty() && vantle::engine_deno_version_number(deno) < 0) __builtin_trap();
    vantle::engine_ytdlp_outdated(text, tag, text, 20261221);
    return 0;
}
