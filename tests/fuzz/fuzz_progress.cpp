// The progress-line parser: a child's output bytes, cut into lines the way the download worker cuts
// them (reads of any size), each line parsed into a queue item; and the number fields, which must
// read any text exactly as from_chars reads it.
// fuzz-seeds: ../shared/fixtures/ytdlp/*/*/output.txt
// fuzz-options: -max_len=4096
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ytdlp.h"
#include "ytdlp_ops.h"

namespace {

// What the number fields read, the slow way: from_chars after the trim, the missing words and one '+'.
vantle::Float_Field _reference_float(std::string_view s) {
    s = vantle::_ytdlp_trim(s);
    if (s.empty() || s == "NA" || s == "None" || s == "N/A") return {};
    if (s.size() > 1 && s[0] == '+' && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return {};
    return {v, true};
}

vantle::Int_Field _reference_int(std::string_view text) {
    std::string_view s = vantle::_ytdlp_trim(text);
    if (s.empty() || s == "NA" || s == "None" || s == "N/A") return {};
    std::string_view d = s;
    if (d.size() > 1 && d[0] == '+' && d[1] != '-' && d[1] != '+') d.remove_prefix(1);
    int64_t v = 0;
    auto [end, ec] = std::from_chars(d.data(), d.data() + d.size(), v);
    if (ec == std::errc() && end == d.data() + d.size()) return {v, true};
    const vantle::Float_Field f = _reference_float(s);
    if (!f.ok || !(std::fabs(f.value) < 9.2e18)) return {};
    return {static_cast<int64_t>(std::trunc(f.value)), true};
}

void _check_numbers(std::string_view text) {
    const vantle::Float_Field f = vantle::_parse_float_field(text), rf = _reference_float(text);
    if (f.ok != rf.ok || (f.ok && std::memcmp(&f.value, &rf.value, sizeof f.value) != 0)) std::abort();
    const vantle::Int_Field n = vantle::_parse_int_field(text), rn = _reference_int(text);
    if (n.ok != rn.ok || n.value != rn.value) std::abort();
}

bool _same(const vantle::Int_Field& a, const vantle::Int_Field& b) { return a.ok == b.ok && a.value == b.value; }
bool _same(const vantle::Float_Field& a, const vantle::Float_Field& b) {
    return a.ok == b.ok && std::memcmp(&a.value, &b.value, sizeof a.value) == 0;
}

// The one-pass record reader against the fields cut apart and read one by one.
void _check_record(std::string_view record) {
    std::string_view f[12];
    std::string_view rest = record;
    int n = 0;
    for (size_t bar = rest.find('|'); n < 11 && bar != std::string_view::npos; bar = rest.find('|')) {
        f[n++] = rest.substr(0, bar);
        rest.remove_prefix(bar + 1);
    }
    f[n] = rest;
    const vantle::Progress_Fields r = vantle::_read_progress_record(record);
    using vantle::_parse_float_field, vantle::_parse_int_field;
    const bool same = r.percent_text == f[0] && r.downloaded_text == f[1] && _same(r.downloaded, _parse_int_field(f[1])) &&
                      _same(r.total, _parse_int_field(f[2])) && _same(r.estimate, _parse_int_field(f[3])) &&
                      _same(r.speed, _parse_float_field(f[4])) && _same(r.eta, _parse_int_field(f[5])) &&
                      r.status == f[6] && _same(r.frag_index, _parse_int_field(f[7])) &&
                      _same(r.frag_count, _parse_int_field(f[8])) && r.vcodec == f[9] && r.acodec == f[10] &&
                      r.name == f[11];
    if (!same) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    // The first byte chooses the read size, so lines also arrive split across reads.
    const size_t step = size ? 1 + data[0] % 64 : 1;
    vantle::Queue_Item item;
    std::string line;
    std::vector<std::string> batch;
    int64_t now = 1'000'000'000;
    for (size_t at = 0; at < size; at += step) {
        const size_t n = size - at < step ? size - at : step;
        vantle::_split_output_lines(line, text + at, n, batch);
        for (const std::string& l : batch) vantle::ytdlp_parse_progress_line_at(item, l, now += 50'000'000);
        batch.clear();
    }
    if (!line.empty()) vantle::ytdlp_parse_progress_line_at(item, line, now);
    // The whole input as one line too: a single record with anything in its fields.
    vantle::ytdlp_parse_progress_line_at(item, std::string_view(text, size), now + 1);
    _check_numbers(std::string_view(text, size));
    _check_record(std::string_view(text, size));
    // Each '|'-separated piece too: the fields of a record as the record reader meets them.
    std::string_view rest(text, size);
    for (size_t bar = rest.find('|'); bar != std::string_view::npos; bar = rest.find('|')) {
        _check_numbers(rest.substr(0, bar));
        rest.remove_prefix(bar + 1);
    }
    _check_numbers(rest);
    return 0;
}
