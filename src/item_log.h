// An item's output log, kept compact: a thousand items of five hundred lines each must not cost
// their weight in separate strings. The lines live in one block of text while the item runs (no
// allocation per line); when its run ends the block is deflated, since a finished item's log is
// read only when its log window opens or the database writes it. Appending to a packed log (a
// retry continues it) unpacks it first.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace vantle {

struct Item_Log {
    std::string text;          // the lines, oldest first, each with its length first; empty while packed
    std::string packed;        // deflated `text` while packed, else empty
    uint32_t packed_size = 0;  // bytes of text the packed stream holds
    uint32_t lines = 0;        // lines held
    uint64_t appended = 0;     // lines ever appended or assigned: changes whenever the lines do

    size_t size() const { return lines; }
    bool empty() const { return lines == 0; }
};

// Adds one line (any bytes), dropping the oldest beyond max_lines.
void item_log_append(Item_Log& log, std::string_view line, size_t max_lines);
// Replaces the lines (a restored or a test's log).
void item_log_assign(Item_Log& log, const std::vector<std::string>& lines);
void item_log_assign(Item_Log& log, std::initializer_list<const char*> lines);
void item_log_clear(Item_Log& log);
// Deflates the lines when that saves memory; reading and appending still work.
void item_log_pack(Item_Log& log);
bool item_log_packed(const Item_Log& log);

// Copies of the lines: the last `last` of them (all by default), oldest first.
std::vector<std::string> item_log_lines(const Item_Log& log, size_t last = SIZE_MAX);
std::string item_log_front(const Item_Log& log);
std::string item_log_back(const Item_Log& log);

}  // namespace vantle
