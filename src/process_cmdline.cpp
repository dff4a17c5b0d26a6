// The command-line quoting rules, kept platform-neutral so they are tested everywhere: Windows'
// (the child's C run-time splitter must turn the line back into exactly the argument list) and a
// POSIX shell's (the line a user pastes into a terminal runs the same list).
#include "process_win.h"

#include <cstring>

namespace vantle {

// Characters that make the C run-time (or cmd-like parsers) split or reinterpret an argument.
static const char _quote_forcing_chars[] = " \t\r\n\v\"()[]{}^=;!'+,`~&|<>";

static bool _needs_quotes(const std::string& arg) {
    if (arg.empty()) return true;
    for (char c : arg) {
        if (c != '\0' && std::strchr(_quote_forcing_chars, c) != nullptr) return true;
    }
    return false;
}

static void _append_quoted(std::string& out, const std::string& arg) {
    out.push_back('"');
    size_t i = 0;
    while (i < arg.size()) {
        size_t run = 0;
        while (i < arg.size() && arg[i] == '\\') {
            ++run;
            ++i;
        }
        if (i == arg.size()) {
            // The closing quote follows: double the run so it stays literal.
            out.append(run * 2, '\\');
            break;
        }
        // Before a quote, the run is doubled and one more escapes the quote itself.
        out.append(arg[i] == '"' ? run * 2 + 1 : run, '\\');
        out.push_back(arg[i]);
        ++i;
    }
    out.push_back('"');
}

std::string _build_win_command_line(const std::vector<std::string>& args) {
    std::string out;
    for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0) out.push_back(' ');
        if (_needs_quotes(args[i])) {
            _append_quoted(out, args[i]);
        } else {
            out += args[i];
        }
    }
    return out;
}

// Characters a POSIX shell takes as they are outside quotes.
static bool _shell_plain(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("_@%+=:,./-", c) != nullptr;
}

std::string _build_posix_shell_line(const std::vector<std::string>& args) {
    std::string out;
    for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0) out.push_back(' ');
        const std::string& arg = args[i];
        bool plain = !arg.empty();
        for (char c : arg) plain = plain && c != '\0' && _shell_plain(c);
        if (plain) {
            out += arg;
            continue;
        }
        // Inside single quotes nothing is special; a quote itself closes, is escaped, and reopens.
        out.push_back('\'');
        for (char c : arg) {
            if (c == '\'') out += "'\\''";
            else out.push_back(c);
        }
        out.push_back('\'');
    }
    return out;
}

}  // namespace vantle
