// The progress-line parser: a child's output bytes, cut into lines the way the download worker cuts
// them (reads of any size), each line parsed into a queue item.
// fuzz-seeds: ../shared/fixtures/ytdlp/*/*/output.txt
// fuzz-options: -max_len=4096
#include <cstdint>
#include <string>
#include <vector>

#include "ytdlp.h"
#include "ytdlp_ops.h"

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
    vantle::_parse_int_field(std::string_view(text, size));
    vantle::_parse_float_field(std::string_view(text, size));
    return 0;
}
