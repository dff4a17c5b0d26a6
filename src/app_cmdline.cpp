// Reading the command line: "--demo", "--lang", "--settings-tab", "--screenshot" and
// "--screenshot-settings", each value switch as two arguments or as one with "=".
#include <string_view>

#include "app.h"
#include "text.h"

namespace vantle {

namespace {

// The last branch takes whatever name is neither "--lang" nor "--settings-tab", which from the
// caller's table means the two screenshot switches; a new value switch needs its own branch or it
// would turn on screenshot mode. An unknown language or tab value changes nothing.
void _apply_value(App_Command_Line& cl, std::string_view name, const std::string& value) {
    if (name == "--lang") {
        if (ascii_equals_ignore_case(value, "ko") || ascii_equals_ignore_case(value, "korean")) cl.language = Korean;
        if (ascii_equals_ignore_case(value, "en") || ascii_equals_ignore_case(value, "english")) cl.language = English;
    } else if (name == "--settings-tab") {
        if (ascii_equals_ignore_case(value, "general")) cl.settings_tab = General;
        if (ascii_equals_ignore_case(value, "downloads")) cl.settings_tab = Downloads;
        if (ascii_equals_ignore_case(value, "engines")) cl.settings_tab = Engines;
        if (ascii_equals_ignore_case(value, "advanced")) cl.settings_tab = Advanced;
    } else {
        cl.screenshot_mode = true;
        cl.screenshot_path = value;
        if (name == "--screenshot-settings") cl.screenshot_settings = true;
    }
}

}  // namespace

App_Command_Line app_read_command_line(const std::vector<std::string>& args, App_Language language) {
    static const std::string_view value_switches[] = {"--lang", "--settings-tab", "--screenshot",
                                                      "--screenshot-settings"};
    App_Command_Line cl;
    // The passed-in language stands unless "--lang" names a known one. Arguments apply left to
    // right, so a later switch overrides an earlier one.
    cl.language = language;
    for (size_t i = 1; i < args.size(); i++) {
        const std::string& arg = args[i];
        if (arg == "--demo") {
            cl.demo_mode = true;
            continue;
        }
        for (std::string_view name : value_switches) {
            if (arg == name) {
                // A value switch with nothing after it is ignored altogether.
                if (i + 1 < args.size()) _apply_value(cl, name, args[++i]);
                break;
            }
            // The "=" must follow the name directly: "--screenshot-settings=a.png" starts with
            // "--screenshot" too, but has "-" at index 12, so it falls through to the longer name.
            // "--lang=" passes an empty value.
            if (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 && arg[name.size()] == '=') {
                _apply_value(cl, name, arg.substr(name.size() + 1));
                break;
            }
        }
    }
    return cl;
}

}  // namespace vantle
