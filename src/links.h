// Link lists from outside: pasted or dropped text holding several links, and link files (.txt one
// per line, .csv the first column holding a link) with blank lines and '#' comments ignored.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vantle {

// A list longer than this is cut: nobody means to queue more at once, and the confirmation says
// how many were taken.
inline constexpr size_t links_max_count = 1000;
// A link file larger than this is refused: a thousand long links fit many times over, and a big
// file dropped by mistake (a log, a video renamed .txt) is never read whole.
inline constexpr size_t links_max_file_bytes = 4 * 1024 * 1024;

// Every media link in the text, split at white space (any Unicode space, line breaks included),
// in order, each once. Text without a link gives an empty list.
std::vector<std::string> links_from_text(std::string_view text);

// The links of a link file's text. csv: each line's first field (quotes as in RFC 4180) that
// holds a link; otherwise every link on each line. A UTF-8 byte-order mark is skipped.
std::vector<std::string> links_from_file_text(std::string_view text, bool csv);

// The file name ends in ".csv" (any letter case).
bool links_is_csv_name(std::string_view path);
// The file name ends in ".txt" or ".csv" (any letter case): a dropped file of this kind is imported.
bool links_is_list_name(std::string_view path);

}  // namespace vantle
