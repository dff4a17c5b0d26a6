// Reading the command line: "--demo", "--lang", "--settings-tab", "--screenshot" and
// "--screenshot-settings", each value switch as two arguments or as one with "=".
#include <string_view>

#include "app.h"

namespace vantle {

namespace {

bool _equals_ignore_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

void _apply_value(App_Command_Line& cl, std::string_view name, const std::string& value) {
    if (name == "--lang") {
        if (_equals_ignore_case(value, "ko") || _equals_ignore_case(value, "korean")) cl.language = Korean;
        if (_equals_ignore_case(value, "en") || _equals_ignore_case(value, "english")) cl.language = English;
    } else if (name == "--settings-tab") {
        if (_equals_ignore_case(value, "general")) cl.settings_tab = General;
        if (_equals_ignore_case(value, "downloads")) cl.settings_tab = Downloads;
        if (_equals_ignore_case(value, "engines")) cl.settings_tab = Engines;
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
            if (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 && arg[name.size()] == '=') {
                _apply_value(cl, name, arg.substr(name.size() + 1));
                break;
            }
        }
    }
    return cl;
}

}  // namespace vantle
