// Output-template safety: yt-dlp joins the template to the download folder, so an absolute template
// or a ".." component writes outside it. Checked when a template is saved and when one is read.
#include <string>
#include <string_view>

#include "config.h"

namespace vantle {

namespace {

enum class _Field_Text { Neutral, Default, Replacement };

bool _is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The template with each "%(...)x" field replaced by one choice of its text: a neutral character,
// its "|default" (what yt-dlp writes when the field is missing) or its "&replacement" (what it
// writes when the field is present). "%%" stands for a literal "%".
std::string _expand(std::string_view tpl, _Field_Text choice) {
    std::string out;
    size_t i = 0;
    while (i < tpl.size()) {
        if (tpl[i] == '%' && i + 1 < tpl.size() && tpl[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        if (tpl[i] != '%' || i + 1 >= tpl.size() || tpl[i + 1] != '(') {
            out += tpl[i++];
            continue;
        }
        const size_t close = tpl.find(')', i + 2);
        if (close == std::string_view::npos) {  // not a field: yt-dlp keeps the text
            out.append(tpl.substr(i));
            break;
        }
        const std::string_view field_spec = tpl.substr(i + 2, close - i - 2);
        const size_t bar = field_spec.find('|');
        const size_t amp = field_spec.substr(0, bar).find('&');
        std::string_view text = "_";
        if (choice == _Field_Text::Default && bar != std::string_view::npos) text = field_spec.substr(bar + 1);
        if (choice == _Field_Text::Replacement && amp != std::string_view::npos)
            text = field_spec.substr(amp + 1, bar == std::string_view::npos ? std::string_view::npos : bar - amp - 1);
        out.append(text);
        // The conversion: flags, width and precision, then its letter.
        i = close + 1;
        while (i < tpl.size() && !_is_ascii_letter(tpl[i])) i++;
        if (i < tpl.size()) i++;
    }
    return out;
}

// Absolute on any system yt-dlp runs on: a root ("/", "\", "//server"), a drive ("C:" also when
// drive-relative), or a home folder ("~", which yt-dlp expands).
bool _path_is_absolute(std::string_view path) {
    if (path.empty()) return false;
    if (path[0] == '/' || path[0] == '\\' || path[0] == '~') return true;
    return path.size() >= 2 && _is_ascii_letter(path[0]) && path[1] == ':';
}

bool _has_parent_component(std::string_view path) {
    size_t from = 0;
    while (from <= path.size()) {
        size_t end = path.find_first_of("/\\", from);
        if (end == std::string_view::npos) end = path.size();
        if (path.substr(from, end - from) == "..") return true;
        from = end + 1;
    }
    return false;
}

bool _path_stays_inside(std::string_view path) { return !_path_is_absolute(path) && !_has_parent_component(path); }

}  // namespace

bool config_template_is_safe(std::string_view tpl) {
    if (tpl.empty()) return true;  // the default template is used
    // yt-dlp reads "TYPE:template" (thumbnail:, subtitle:, ...) as the template of that file kind.
    std::string_view rest = tpl;
    size_t colon = tpl.find(':');
    if (colon != std::string_view::npos && colon >= 2) {
        bool word = true;
        for (size_t k = 0; k < colon; k++) word = word && (_is_ascii_letter(tpl[k]) || tpl[k] == '_');
        if (word) rest = tpl.substr(colon + 1);
    }
    for (std::string_view t : {tpl, rest}) {
        for (_Field_Text choice : {_Field_Text::Neutral, _Field_Text::Default, _Field_Text::Replacement}) {
            if (!_path_stays_inside(_expand(t, choice))) return false;
        }
    }
    return true;
}

}  // namespace vantle
