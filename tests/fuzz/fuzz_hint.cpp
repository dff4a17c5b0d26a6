// The error-hint matcher: any bytes as a failure's text (yt-dlp's error line, a tool's output); the
// hint found names an explanation in both languages and an action with a name.
// fuzz-seeds: ../shared/fixtures/ytdlp/*/f*/output.txt
// fuzz-options: -max_len=4096
#include <cstdint>
#include <string_view>

#include "hint.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const vantle::Hint hint = vantle::hint_for(text);
    if (hint.found()) {
        // Every rule's key has its explanation: a match never shows an empty hint.
        for (vantle::App_Language lang : {vantle::English, vantle::Korean})
            if (*vantle::hint_text(hint.key, lang) == '\0') __builtin_trap();
    }
    vantle::hint_action_name(hint.action);
    vantle::hint_action_label(hint.action, vantle::English);
    vantle::hint_text(text, vantle::Korean);
    return 0;
}
