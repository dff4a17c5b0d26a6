// Item logs as one block of text, deflated with zlib once a run ends.
#include "item_log.h"

#include <zlib.h>

#include <algorithm>
#include <new>

namespace vantle {

namespace {

// A packed log's text, or the live text itself.
std::string _unpacked(const Item_Log& log) {
    if (log.packed.empty()) return log.text;
    std::string text(log.packed_size, '\0');
    uLongf size = log.packed_size;
    const int r = uncompress(reinterpret_cast<Bytef*>(text.data()), &size,
                             reinterpret_cast<const Bytef*>(log.packed.data()), uLong(log.packed.size()));
    text.resize(r == Z_OK ? size_t(size) : 0);
    return text;
}

void _unpack(Item_Log& log) {
    if (log.packed.empty()) return;
    log.text = _unpacked(log);
    std::string().swap(log.packed);
    log.packed_size = 0;
    // A damaged stream loses the lines rather than miscounting them.
    if (log.text.empty()) log.lines = 0;
}

void _drop_oldest(Item_Log& log, size_t max_lines) {
    size_t cut = 0;
    while (log.lines > max_lines) {
        const size_t end = log.text.find('\n', cut);
        cut = end == std::string::npos ? log.text.size() : end + 1;
        log.lines -= 1;
    }
    log.text.erase(0, cut);
}

}  // namespace

void item_log_append(Item_Log& log, std::string_view line, size_t max_lines) {
    if (max_lines == 0) return;
    try {
        _unpack(log);
        const size_t at = log.text.size();
        log.text.append(line);
        std::replace(log.text.begin() + std::ptrdiff_t(at), log.text.end(), '\n', ' ');
        log.text += '\n';
        log.lines += 1;
        log.appended += 1;
        _drop_oldest(log, max_lines);
    } catch (const std::bad_alloc&) {
        // Out of memory: the line is lost, the log stays as it was.
    }
}

void item_log_assign(Item_Log& log, const std::vector<std::string>& lines) {
    item_log_clear(log);
    for (const std::string& line : lines) item_log_append(log, line, SIZE_MAX);
}

void item_log_assign(Item_Log& log, std::initializer_list<const char*> lines) {
    item_log_clear(log);
    for (const char* line : lines) item_log_append(log, line, SIZE_MAX);
}

void item_log_clear(Item_Log& log) {
    const uint64_t appended = log.appended;
    log = Item_Log{};
    log.appended = appended + 1;
}

void item_log_pack(Item_Log& log) {
    if (!log.packed.empty() || log.text.size() < 256) return;
    try {
        uLongf size = compressBound(uLong(log.text.size()));
        std::string packed(size, '\0');
        if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(log.text.data()),
                      uLong(log.text.size()), Z_BEST_SPEED) != Z_OK ||
            size >= log.text.size())
            return;
        packed.resize(size);
        packed.shrink_to_fit();
        log.packed_size = uint32_t(log.text.size());
        log.packed = std::move(packed);
        std::string().swap(log.text);
    } catch (const std::bad_alloc&) {
        // Stays unpacked.
    }
}

bool item_log_packed(const Item_Log& log) { return !log.packed.empty(); }

std::vector<std::string> item_log_lines(const Item_Log& log, size_t last) {
    std::vector<std::string> lines;
    if (log.lines == 0 || last == 0) return lines;
    const std::string unpacked = log.packed.empty() ? std::string() : _unpacked(log);
    const std::string& text = log.packed.empty() ? log.text : unpacked;
    size_t begin = 0;
    for (size_t skip = log.lines > last ? log.lines - last : 0; skip > 0; --skip) begin = text.find('\n', begin) + 1;
    lines.reserve(std::min<size_t>(log.lines, last));
    while (begin < text.size()) {
        const size_t end = text.find('\n', begin);
        lines.emplace_back(text, begin, end - begin);
        begin = end + 1;
    }
    return lines;
}

std::string item_log_front(const Item_Log& log) {
    std::vector<std::string> all = item_log_lines(log);
    return all.empty() ? std::string() : all.front();
}

std::string item_log_back(const Item_Log& log) {
    std::vector<std::string> last = item_log_lines(log, 1);
    return last.empty() ? std::string() : last.back();
}

}  // namespace vantle
