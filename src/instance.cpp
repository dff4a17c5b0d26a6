// The hand-over message, the command line's links and vantle:// addresses. The message comes from
// any local process that can reach the endpoint, so it is read as outside input: bounded, its
// first line checked, each link checked like a pasted one.
#include "instance.h"

#include <cstdio>

#include "links.h"
#include "text.h"
#include "ytdlp.h"

namespace vantle {

namespace {

constexpr std::string_view _magic = "VANTLE-HANDOVER 1";

int _hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string _percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            const int hi = _hex(s[i + 1]), lo = _hex(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(char(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(s[i]);  // '+' stays: in a link's path it is a plus, not a space
    }
    return out;
}

bool _starts_with_web_scheme(std::string_view s) {
    const std::string low = ascii_lower(s.substr(0, 8));
    return low.starts_with("http://") || low.starts_with("https://");
}

// Switches that take a value as the next argument; the value is never a link.
bool _takes_value(std::string_view arg) {
    return arg == "--lang" || arg == "--settings-tab" || arg == "--screenshot" || arg == "--screenshot-settings";
}

}  // namespace

std::string instance_encode_message(const std::vector<std::string>& links) {
    std::string out(_magic);
    out += '\n';
    for (const std::string& link : links) {
        for (char c : link) out.push_back(c == '\r' || c == '\n' ? ' ' : c);
        out += '\n';
    }
    return out;
}

bool instance_parse_message(std::string_view data, std::vector<std::string>& links) {
    links.clear();
    if (data.size() > instance_message_max || data.find('\0') != std::string_view::npos) return false;
    const size_t eol = data.find('\n');
    std::string_view first = data.substr(0, eol);
    if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
    if (first != _magic) return false;
    if (eol == std::string_view::npos) return true;
    // One link per line; a line that is not a link (or several words) gives what links_from_text finds.
    links = links_from_text(data.substr(eol + 1));
    return true;
}

std::string instance_link_from_scheme(std::string_view address) {
    std::string_view rest = _ytdlp_trim(address);
    if (rest.size() < 7 || !ascii_equals_ignore_case(rest.substr(0, 7), "vantle:")) return {};
    rest.remove_prefix(7);
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    for (std::string_view key : {"add?url=", "?url=", "add/?url="}) {
        if (rest.size() >= key.size() && ascii_equals_ignore_case(rest.substr(0, key.size()), key)) {
            rest.remove_prefix(key.size());
            const size_t amp = rest.find('&');
            rest = rest.substr(0, amp);
            break;
        }
    }
    std::string link = _starts_with_web_scheme(rest) ? std::string(rest) : _percent_decode(rest);
    // Some launchers fold "https://" after the scheme into "https//" or "https:/".
    for (std::string_view scheme : {"https", "http"}) {
        const std::string low = ascii_lower(std::string_view(link).substr(0, scheme.size() + 3));
        if (low.starts_with(std::string(scheme) + "//")) link.insert(scheme.size(), ":");
        else if (low.starts_with(std::string(scheme) + ":/") && !low.starts_with(std::string(scheme) + "://"))
            link.insert(scheme.size() + 1, "/");
    }
    link = std::string(_ytdlp_trim(link));
    return ytdlp_is_media_url(link) ? link : std::string();
}

std::vector<std::string> instance_links_from_args(const std::vector<std::string>& args) {
    std::vector<std::string> links;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (_takes_value(arg)) {
            ++i;
            continue;
        }
        if (arg.starts_with("-")) continue;
        std::string link = instance_link_from_scheme(arg);
        if (link.empty() && ytdlp_is_media_url(arg)) link = std::string(_ytdlp_trim(arg));
        if (!link.empty() && links.size() < links_max_count) links.push_back(std::move(link));
    }
    return links;
}

}  // namespace vantle
