// Link lists: white-space splitting of pasted text and line-by-line reading of link files. Both
// read text from outside the program (clipboard, drops, files), so nothing here trusts lengths or
// quoting: every cut is bounds-checked and an unterminated quote simply runs to the line's end.
#include "links.h"

#include <unordered_set>

#include "text.h"
#include "ytdlp.h"

namespace vantle {

namespace {

struct _Collector {
    std::vector<std::string> links;
    std::unordered_set<std::string> seen;

    bool full() const { return links.size() >= links_max_count; }

    // True when the token is a link (taken now, or already taken before).
    bool offer(std::string_view token) {
        token = _ytdlp_trim(token);
        if (full() || !ytdlp_is_media_url(token)) return false;
        std::string link(token);
        if (seen.insert(link).second) links.push_back(std::move(link));
        return true;
    }
};

// Calls take(token) for each run of non-space characters; spaces are any Unicode white space.
template <class Take>
void _split_at_spaces(std::string_view text, Take take) {
    size_t i = 0, start = std::string_view::npos;
    while (i < text.size()) {
        uint32_t cp = 0;
        size_t n = utf8_decode(text, i, cp);
        if (n == 0) n = 1;  // a stray byte is part of a token, never a separator
        const bool space = cp != 0 && utf8_is_space(cp);
        if (space && start != std::string_view::npos) {
            take(text.substr(start, i - start));
            start = std::string_view::npos;
        } else if (!space && start == std::string_view::npos) {
            start = i;
        }
        i += n;
    }
    if (start != std::string_view::npos) take(text.substr(start));
}

// The first field of a CSV line that holds a link. Quoted fields may hold commas and doubled quotes.
void _offer_csv_line(_Collector& c, std::string_view line) {
    size_t i = 0;
    while (i <= line.size()) {
        std::string field;
        if (i < line.size() && line[i] == '"') {
            ++i;
            while (i < line.size()) {
                if (line[i] == '"') {
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        field.push_back('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field.push_back(line[i++]);
            }
            // Anything between the closing quote and the next comma belongs to the field too.
            while (i < line.size() && line[i] != ',') field.push_back(line[i++]);
        } else {
            while (i < line.size() && line[i] != ',') field.push_back(line[i++]);
        }
        if (c.offer(field)) return;
        ++i;  // past the comma (or the end)
    }
}

}  // namespace

std::vector<std::string> links_from_text(std::string_view text) {
    _Collector c;
    _split_at_spaces(text, [&](std::string_view token) { c.offer(token); });
    return std::move(c.links);
}

std::vector<std::string> links_from_file_text(std::string_view text, bool csv) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    _Collector c;
    while (!text.empty() && !c.full()) {
        size_t eol = text.find_first_of("\r\n");
        std::string_view line = _ytdlp_trim(text.substr(0, eol));
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        if (line.empty() || line.front() == '#') continue;
        if (csv) _offer_csv_line(c, line);
        else _split_at_spaces(line, [&](std::string_view token) { c.offer(token); });
    }
    return std::move(c.links);
}

bool links_is_csv_name(std::string_view path) {
    return path.size() >= 4 && ascii_equals_ignore_case(path.substr(path.size() - 4), ".csv");
}

bool links_is_list_name(std::string_view path) {
    return links_is_csv_name(path) ||
           (path.size() >= 4 && ascii_equals_ignore_case(path.substr(path.size() - 4), ".txt"));
}

}  // namespace vantle
