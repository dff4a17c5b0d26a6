// Which working files a removed item may delete: learned from yt-dlp's progress records and
// Destination lines, chosen from what is on disk, and deleted by the sweeper thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "media_fixture.h"
#include "platform_win.h"
#include "ytdlp.h"

namespace vantle::test {
namespace {

std::string _record(const char* status, const char* downloaded, const std::string& file) {
    return std::string("VNPROG| 10.0%|") + downloaded + "|1000|NA|100|5|" + status + "|NA|NA|avc1|none|" + file;
}

std::vector<std::string> _sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

TEST(Partials, StreamsAreLearnedFromRecordsAndDestinationLines) {
    Queue_Item item;
    ytdlp_parse_progress_line(item, _record("downloading", "100", "/d/A.f137.mp4"));
    ytdlp_parse_progress_line(item, _record("downloading", "200", "/d/A.f137.mp4"));
    ytdlp_parse_progress_line(item, "[download] Destination: /d/A.f140.m4a");
    ytdlp_parse_progress_line(item, _record("downloading", "50", "/d/A.f140.m4a"));
    // A file that was there already: one finished record without bytes, and not ours.
    ytdlp_parse_progress_line(item, _record("finished", "NA", "/d/B.mp4"));
    // Side files do not count as streams.
    ytdlp_parse_progress_line(item, _record("downloading", "10", "/d/A.en.vtt"));
    EXPECT_EQ(item.stream_files, (std::vector<std::string>{"/d/A.f137.mp4", "/d/A.f140.m4a"}));
    // A retry keeps what the earlier runs wrote.
    _reset_item_progress_locked(item);
    EXPECT_EQ(item.stream_files.size(), 2u);
}

TEST(Partials, WorkingFileNames) {
    struct Case {
        const char* name;
        bool working;
    };
    const Case cases[] = {
        {"A [x].mp4.part", true},         {"A [x].mp4.ytdl", true},       {"A [x].f1.mp4.part-Frag3", true},
        {"A [x].f1.mp4.part-Frag3.part", true}, {"A [x].temp.mp4", true}, {"A [x].f137.mp4", true},
        {"A [x].fhls-720p.mp4", true},    {"A [x].mp4", false},           {"notes.txt", false},
        {"A [x] (720p).mp4", false},      {"f.mp4", false},
    };
    for (const Case& c : cases) EXPECT_EQ(_is_working_file_name(c.name), c.working) << c.name;
}

// Of each stream: its part, state file, fragments and the unmerged stream itself; the merge's
// temporary file. Never the output, never what was there before the first run, never a
// finished item's files.
TEST(Partials, WhatRemoveDeletes) {
    Temp_Dir dir("partials");
    const std::string d = dir.path + "/";
    for (const char* name :
         {"A [x].f137.mp4", "A [x].f140.m4a.part", "A [x].f140.m4a.ytdl", "A [x].f140.m4a.part-Frag2",
          "A [x].f140.m4a.part-Frag3.part", "A [x].temp.mp4", "A [x].mp4", "B [y].mp4.part", "B [y].mp4",
          "A [x].f140.m4a.part-Frag1", "keep.txt"})
        ASSERT_TRUE(platform_write_file(d + name, "x"));

    Queue_Item item;
    item.status = Item_Status::Cancelled;
    item.output_path = d + "A [x].mp4";
    item.stream_files = {d + "A [x].f137.mp4", d + "A [x].f140.m4a", d + "B [y].mp4"};
    _note_files_before(item, dir.path, {"A [x].f140.m4a.part-Frag1", "keep.txt", "B [y].mp4.part", "B [y].mp4"});
    EXPECT_EQ(_sorted(item.files_before),
              _sorted({d + "A [x].f140.m4a.part-Frag1", d + "B [y].mp4.part"}));
    EXPECT_EQ(_sorted(ytdlp_partial_files(_partial_set_of(item))),
              _sorted({d + "A [x].f137.mp4", d + "A [x].f140.m4a.part", d + "A [x].f140.m4a.ytdl",
                       d + "A [x].f140.m4a.part-Frag2", d + "A [x].f140.m4a.part-Frag3.part", d + "A [x].temp.mp4"}));

    // The output yt-dlp named stays, unless it is one unmerged stream.
    item.stream_files = {d + "A [x].f137.mp4"};
    item.output_path = d + "A [x].f137.mp4";
    EXPECT_EQ(ytdlp_partial_files(_partial_set_of(item)), (std::vector<std::string>{d + "A [x].f137.mp4"}));
    item.stream_files = {d + "A [x].mp4"};
    item.output_path = d + "A [x].mp4";
    EXPECT_EQ(ytdlp_partial_files(_partial_set_of(item)), (std::vector<std::string>{d + "A [x].temp.mp4"}));

    item.stream_files = {d + "A [x].f137.mp4", d + "A [x].f140.m4a"};
    item.status = Item_Status::Completed;
    EXPECT_TRUE(ytdlp_partial_files(_partial_set_of(item)).empty());
    item.status = Item_Status::Failed;
    EXPECT_EQ(ytdlp_partial_files(_partial_set_of(item)).size(), 6u);
    item.already_downloaded = true;
    EXPECT_TRUE(ytdlp_partial_files(_partial_set_of(item)).empty());
}

TEST(Partials, SweeperDeletesEverySetItIsGiven) {
    Temp_Dir dir("sweep");
    Downloader d;
    std::vector<std::string> kept;
    for (int i = 0; i < 20; ++i) {
        const std::string stream = dir.path + "/S" + std::to_string(i) + ".mp4";
        ASSERT_TRUE(platform_write_file(stream + ".part", "x"));
        ASSERT_TRUE(platform_write_file(stream, "final"));
        Partial_Set set;
        set.streams = {stream};
        ytdlp_sweep_partials(d, set);
        kept.push_back("S" + std::to_string(i) + ".mp4");
    }
    ytdlp_sweep_partials(d, Partial_Set{});  // nothing to do: no thread needed
    _join_sweeper(d);
    EXPECT_EQ(_sorted(platform_list_dir(dir.path)), _sorted(kept));
    ytdlp_shutdown(d);
}

}  // namespace
}  // namespace vantle::test
