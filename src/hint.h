// Error hints: what a failure from yt-dlp, FFmpeg or a tool fetch means and the one thing to do
// about it, in English and Korean. One table of rules (pattern -> hint key -> action), matched
// in order against the failure's text; the first rule whose pattern occurs wins. A text no rule
// knows gets no hint and is shown as it is.
#pragma once
#include <cstddef>
#include <string_view>

#include "config.h"

namespace vantle {

enum class Hint_Action : int {
    None = 0,
    Update_Ytdlp,
    Install_Js_Runtime,
    Choose_Cookies,
    Install_Ffmpeg,
    Open_Settings,
    Open_Log,
    Retry,
};

struct Hint_Rule {
    std::string_view pattern;  // found anywhere in the text, ASCII letters in any case
    std::string_view key;      // names the explanation (hint_text)
    Hint_Action action;
};

// The rules in the order they are tried.
struct Hint_Rules {
    const Hint_Rule* rules;
    size_t count;
};
Hint_Rules hint_rules();

struct Hint {
    std::string_view key;  // empty: no rule matched
    Hint_Action action = Hint_Action::None;
    bool found() const { return !key.empty(); }
};

// The first rule that matches text (yt-dlp's own error line, a usage line, our own failure text).
Hint hint_for(std::string_view text);

// The short explanation of a hint key; "" for a key the table does not have.
const char* hint_text(std::string_view key, App_Language language);
// The action's button label ("" for None).
const char* hint_action_label(Hint_Action action, App_Language language);
// A stable word for tools and logs ("update_ytdlp", ...; "none").
const char* hint_action_name(Hint_Action action);

}  // namespace vantle
