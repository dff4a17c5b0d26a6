// Item logs: the newest lines up to the cap, read back exactly whether live or deflated, a change
// counter the database writer relies on, and a packed log much smaller than its text.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "item_log.h"

using namespace vantle;

namespace {

// Both ends are included: _numbered(1, 300) gives 300 lines.
std::vector<std::string> _numbered(int from, int to) {
    std::vector<std::string> v;
    for (int i = from; i <= to; ++i) v.push_back("[download] line " + std::to_string(i) + " of the run");
    return v;
}

// The lines of a recorded yt-dlp run that are not progress records.
std::vector<std::string> _recorded_lines(const char* run) {
    // If the recording cannot be opened, the loop reads nothing and the result is empty; the test
    // using it catches that by asking for more than 100 lines.
    std::ifstream in(std::string(VANTLE_SHARED_DIR) + "/fixtures/ytdlp/upstream/" + run + "/output.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line.rfind("VNPROG|", 0) != 0) lines.push_back(line);
    return lines;
}

}  // namespace

TEST(ItemLog, KeepsTheNewestLinesUpToTheCapLiveAndPacked) {
    for (bool pack_between : {false, true}) {
        SCOPED_TRACE(pack_between ? "packed after 300 lines" : "live throughout");
        Item_Log log;
        // 300 lines stay below the cap of 500, so nothing is dropped yet.
        for (const std::string& line : _numbered(1, 300)) item_log_append(log, line, 500);
        if (pack_between) {
            item_log_pack(log);
            ASSERT_TRUE(item_log_packed(log));
            EXPECT_EQ(item_log_lines(log), _numbered(1, 300));
        }
        for (const std::string& line : _numbered(301, 620)) item_log_append(log, line, 500);
        EXPECT_FALSE(item_log_packed(log)) << "appending unpacks";
        EXPECT_EQ(log.size(), 500u);
        EXPECT_EQ(item_log_lines(log), _numbered(121, 620));
        EXPECT_EQ(item_log_lines(log, 2), _numbered(619, 620));
        EXPECT_EQ(item_log_front(log), "[download] line 121 of the run");
        EXPECT_EQ(item_log_back(log), "[download] line 620 of the run");
        item_log_pack(log);
        EXPECT_EQ(item_log_lines(log), _numbered(121, 620));
        // A count asks for the newest lines, and this must work on a packed log too.
        EXPECT_EQ(item_log_lines(log, 1), _numbered(620, 620));
    }
}

TEST(ItemLog, LinesComeBackAsGivenAndEdgesHold) {
    Item_Log log;
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(item_log_lines(log).empty());
    EXPECT_EQ(item_log_back(log), "");
    item_log_append(log, "two\nparts", 10);  // one line stays one line, as it came
    item_log_append(log, "", 10);            // an empty line is a line the caller chose to keep
    item_log_append(log, "ünïcode — 한국어", 10);
    // With a cap of 0 the new line is not stored, and the three lines already held stay.
    item_log_append(log, "never kept", 0);
    EXPECT_EQ(item_log_lines(log), (std::vector<std::string>{"two\nparts", "", "ünïcode — 한국어"}));
    item_log_pack(log);
    EXPECT_FALSE(item_log_packed(log)) << "a few bytes are not worth packing";
    // 300 + 1 + 20000 = 20301 bytes. The NUL is added as a counted string because a literal would
    // end there; a log that measured lines by their terminator would cut this one at 300.
    const std::string odd = std::string(300, 'x') + std::string(1, '\0') + std::string(20000, 'y');  // long, with a NUL
    item_log_append(log, odd, 10);
    EXPECT_EQ(item_log_back(log), odd);
    item_log_pack(log);
    EXPECT_EQ(item_log_lines(log, 2), (std::vector<std::string>{"ünïcode — 한국어", odd}));
    // Replaces the content, packed or not, instead of adding to it.
    item_log_assign(log, {"a", "b"});
    EXPECT_EQ(item_log_lines(log), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(item_log_lines(log, 0).empty());
    // Asking for more lines than are held gives what is there.
    EXPECT_EQ(item_log_lines(log, 9), (std::vector<std::string>{"a", "b"}));
    item_log_clear(log);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(item_log_lines(log).empty());
}

// The database writer rewrites a row's log only when this counter moved.
TEST(ItemLog, EveryChangeMovesTheCounterAndPackingDoesNot) {
    Item_Log log;
    uint64_t seen = log.appended;
    // Reports whether the counter changed since the last call and then remembers the new value, so
    // each call covers just the steps between it and the previous one.
    auto moved = [&] {
        const bool m = log.appended != seen;
        seen = log.appended;
        return m;
    };
    item_log_append(log, "x", 2);
    EXPECT_TRUE(moved());
    item_log_append(log, "y", 2);
    item_log_append(log, "z", 2);  // drops "x": same size, other lines
    EXPECT_TRUE(moved());
    EXPECT_EQ(log.size(), 2u);
    // 40 lines of 20 characters are enough text for packing to take effect, which the next check
    // needs.
    item_log_assign(log, std::vector<std::string>(40, std::string(20, 'q')));
    EXPECT_TRUE(moved());
    item_log_pack(log);
    EXPECT_TRUE(item_log_packed(log));
    // Packing changes how the lines are stored, not the lines, so it must not cause a database
    // write.
    EXPECT_FALSE(moved());
    item_log_clear(log);
    EXPECT_TRUE(moved());
    item_log_assign(log, std::vector<std::string>{});
    EXPECT_TRUE(moved()) << "an emptied log still changed";
}

TEST(ItemLog, ARecordedRunsLogPacksToAFractionOfItsText) {
    Item_Log log;
    size_t text = 0;
    for (const char* run : {"d05_b_hls_merge", "d15_a_sections_mp4", "d17_b_subs_hls", "d13_a_embedthumb_html"})
        for (const std::string& line : _recorded_lines(run)) {
            item_log_append(log, line, 500);
            // The extra 1 stands for the line end, so the total is comparable to plain text with
            // one line per row.
            text += line.size() + 1;
        }
    // Stops the test if the recordings were missing or nearly empty, where the size comparison
    // would mean little.
    ASSERT_GT(log.size(), 100u);
    const std::vector<std::string> before = item_log_lines(log);
    item_log_pack(log);
    ASSERT_TRUE(item_log_packed(log));
    // Once packed, the log holds only the packed form; keeping the plain text beside it would save
    // no memory.
    EXPECT_TRUE(log.text.empty());
    // The packed form must take less than a third of the text: 30000 characters would have to
    // shrink below 10000 bytes.
    EXPECT_LT(log.packed.size() * 3, text) << "packed " << log.packed.size() << " of " << text;
    EXPECT_EQ(item_log_lines(log), before);
}
