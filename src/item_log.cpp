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

// Each line is stored as its length (7 bits a byte, low first, high bit: more) and its bytes, so
// a line may hold any byte, line ends included.
void _put_line(std::string& text, std::string_view line) {
    size_t n = line.size();
    do {
        const unsigned char b = (n & 0x7f) | (n > 0x7f ? 0x80 : 0);
        text += char(b);
        n >>= 7;
    } while (n != 0);
    text.append(line);
}

// The line at `at`: its bytes' start and length; `at` moves past it. False at the end.
bool _next_line(const std::string& text, size_t& at, size_t& start, size_t& size) {
    size = 0;
    for (int shift = 0; at < text.size() && shift < 63; shift += 7) {
        const unsigned char b = static_cast<unsigned char>(text[at++]);
        size |= size_t(b & 0x7f) << shift;
        if (!(b & 0x80)) {
            if (size > text.size() - at) return false;
            start = at;
            at += size;
            return true;
        }
    }
    return false;
}

void _drop_oldest(Item_Log& log, size_t max_lines) {
    size_t cut = 0, start = 0, size = 0;
    while (log.lines > max_lines && _next_line(log.text, cut, start, size)) log.lines -= 1;
    log.text.erase(0, cut);
}

}  // namespace

void item_log_append(Item_Log& log, std::string_view line, size_t max_lines) {
    if (max_lines == 0) return;
    try {
        _unpack(log);
        _put_line(log.text, line);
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
    size_t at = 0, start = 0, size = 0;
    for (size_t skip = log.lines > last ? log.lines - last : 0; skip > 0; --skip)
        if (!_next_line(text, at, start, size)) return lines;
    lines.reserve(std::min<size_t>(log.lines, last));
    while (_next_line(text, at, start, size)) lines.emplace_back(text, start, size);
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
