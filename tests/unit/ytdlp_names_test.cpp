// File names between queue items: which other item has the name yt-dlp just gave a run, which
// " (N)" is free, and what the claim does to the item, its log and the console.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "media_fixture.h"
#include "platform_win.h"
#include "ytdlp_ops.h"

namespace vantle::test {
namespace {

struct Other {
    std::string url;
    Item_Status status;
    std::string planned_path;
    std::string output_path = "";
};

// A queue of its own per case; the downloader frees the items.
struct Queue {
    Downloader d;
    ~Queue() { ytdlp_shutdown(d); }
    Queue_Item* add(const std::string& url, Item_Status status, const std::string& planned,
                    const std::string& output = "") {
        auto* item = new Queue_Item();
        item->id = d.next_id++;
        item->url = url;
        item->output_dir = "/d";
        item->output_template = ytdlp_default_output_template;
        item->status = status;
        item->planned_path = planned;
        item->output_path = output;
        d.queue.push_back(item);
        return item;
    }
};

TEST(YtdlpNames, StemIsThePathWithoutItsExtension) {
    struct Case {
        const char* path;
        const char* stem;
    };
    const Case cases[] = {
        {"/d/v [v].mp4", "/d/v [v]"},  {"/d/v [v] (2).mp4", "/d/v [v] (2)"}, {"C:\\d\\a.b.webm", "C:\\d\\a.b"},
        {"/d.x/noext", "/d.x/noext"}, {"/d/.hidden", "/d/.hidden"},          {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(_name_stem(c.path), c.stem) << c.path;
}

// Who has the name a run was just given ("/d/v [v].mp4" for the link /two/v.mp4).
TEST(YtdlpNames, HolderOfTheName) {
    struct Case {
        const char* name;
        Other other;
        bool holds;
    };
    const std::string two = "http://127.0.0.1:1/two/v.mp4";
    const Case cases[] = {
        {"another link running", {"http://127.0.0.1:1/one/v.mp4", Item_Status::Downloading, "/d/v [v].mp4"}, true},
        {"another link merging", {"http://127.0.0.1:1/one/v.mp4", Item_Status::Merging, "/d/v [v].mp4"}, true},
        {"another link, finished", {"http://127.0.0.1:1/one/v.mp4", Item_Status::Completed, "/d/v [v].mp4"}, true},
        {"another link, failed with its part", {"http://127.0.0.1:1/one/v.mp4", Item_Status::Failed, "/d/v [v].mp4"},
         true},
        {"another link, other letter case", {"http://127.0.0.1:1/one/v.mp4", Item_Status::Downloading, "/d/V [V].mp4"},
         true},
        {"another link, other extension", {"http://127.0.0.1:1/one/v.mp4", Item_Status::Downloading, "/d/v [v].webm"},
         true},
        {"another link from an earlier session",
         {"http://127.0.0.1:1/one/v.mp4", Item_Status::Completed, "", "/d/v [v].mp4"},
         true},
        {"the same link, finished: it finds its file", {two, Item_Status::Completed, "/d/v [v].mp4"}, false},
        {"the same link, cancelled: it resumes the part", {two, Item_Status::Cancelled, "/d/v [v].mp4"}, false},
        {"the same link, still running", {two, Item_Status::Downloading, "/d/v [v].mp4"}, true},
        {"another name", {"http://127.0.0.1:1/one/v.mp4", Item_Status::Downloading, "/d/v [v] (2).mp4"}, false},
        {"another folder", {"http://127.0.0.1:1/one/v.mp4", Item_Status::Downloading, "/e/v [v].mp4"}, false},
        {"not named yet", {"http://127.0.0.1:1/one/v.mp4", Item_Status::Downloading, ""}, false},
    };
    for (const Case& c : cases) {
        Queue q;
        Queue_Item* other = q.add(c.other.url, c.other.status, c.other.planned_path, c.other.output_path);
        Queue_Item* item = q.add(two, Item_Status::Downloading, "/d/v [v].mp4");
        EXPECT_EQ(_name_holder_locked(q.d, *item), c.holds ? other : nullptr) << c.name;
    }
}

// The first " (N)" no other item has and no file of the folder starts with.
TEST(YtdlpNames, FreeSuffix) {
    struct Case {
        const char* name;
        std::vector<std::string> claimed;  // other items' names
        std::vector<std::string> files;
        std::string own_suffix;
        std::string expected;
    };
    const Case cases[] = {
        {"first free", {"/d/v [v].mp4"}, {"v [v].mp4"}, "", " (2)"},
        {"(2) has another item", {"/d/v [v].mp4", "/d/v [v] (2).mp4"}, {}, "", " (3)"},
        {"(2) is on disk", {"/d/v [v].mp4"}, {"v [v] (2).mp4"}, "", " (3)"},
        {"(2) is a part on disk", {"/d/v [v].mp4"}, {"v [v] (2).mp4.part"}, "", " (3)"},
        {"(2) is an unmerged stream", {"/d/v [v].mp4"}, {"V [V] (2).f137.mp4"}, "", " (3)"},
        {"a longer name is not (2)", {"/d/v [v].mp4"}, {"v [v] (2)x.mp4", "v [v] (20).mp4"}, "", " (2)"},
        {"its own (2) is taken again: (3), not (2) (2)", {"/d/v [v] (2).mp4"}, {"v [v] (2).mp4"}, " (2)", " (3)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Queue q;
        for (const std::string& path : c.claimed) q.add("http://127.0.0.1:1/one", Item_Status::Downloading, path);
        Queue_Item* item = q.add("http://127.0.0.1:1/two", Item_Status::Downloading, "/d/v [v]" + c.own_suffix + ".mp4");
        item->name_suffix = c.own_suffix;
        EXPECT_EQ(_free_name_suffix_locked(q.d, *item, c.files), c.expected) << c.name;
    }
}

// The same link again, after its first item was saved as " (2)": the suffix of that item, so it
// finds its file (also when that item came back from an earlier session with its file only); not
// while that item still runs, and not from another request.
TEST(YtdlpNames, SameRequestTakesTheNameItWasSavedUnder) {
    struct Case {
        const char* name;
        Other first;
        std::string expected;
    };
    const std::string one = "http://127.0.0.1:1/one/v.mp4";
    const Case cases[] = {
        {"finished", {one, Item_Status::Completed, "/d/v [v] (2).mp4"}, " (2)"},
        {"from an earlier session", {one, Item_Status::Completed, "", "/d/v [v] (2).mp4"}, " (2)"},
        {"cancelled with its part", {one, Item_Status::Cancelled, "/d/v [v] (2).mp4"}, " (2)"},
        {"still running", {one, Item_Status::Downloading, "/d/v [v] (2).mp4"}, " (3)"},
        {"another request", {"http://127.0.0.1:1/three/v.mp4", Item_Status::Completed, "/d/v [v] (2).mp4"}, " (3)"},
        {"not a number", {one, Item_Status::Completed, "/d/v [v] (x).mp4"}, " (3)"},
    };
    for (const Case& c : cases) {
        Queue q;
        q.add("http://127.0.0.1:1/two/v.mp4", Item_Status::Completed, "/d/v [v].mp4");
        q.add(c.first.url, c.first.status, c.first.planned_path, c.first.output_path);
        Queue_Item* again = q.add(one, Item_Status::Downloading, "/d/v [v].mp4");
        EXPECT_EQ(_free_name_suffix_locked(q.d, *again, {"v [v].mp4", "v [v] (2).mp4"}), c.expected) << c.name;
    }
}

// The claim itself: a free name is the run's; a taken one gives the item a suffix, a note in its
// log and the console, and clears the name for the next run.
TEST(YtdlpNames, ClaimTakesOrRenames) {
    Temp_Dir dir("names");
    Queue q;
    Downloader& d = q.d;
    const std::string name = platform_join(dir.path, "v [v].mp4");
    Queue_Item* first = q.add("http://127.0.0.1:1/one/v.mp4", Item_Status::Downloading, name);
    EXPECT_EQ(_claim_planned_name(d, *first), Name_Claim::Taken);
    EXPECT_EQ(first->planned_path, name);

    Queue_Item* second = q.add("http://127.0.0.1:1/two/v.mp4", Item_Status::Downloading, name);
    ASSERT_TRUE(platform_write_file(platform_join(dir.path, "v [v] (2).mp4.part"), "someone's"));
    EXPECT_EQ(_claim_planned_name(d, *second), Name_Claim::Renamed);
    EXPECT_EQ(second->name_suffix, " (3)");
    EXPECT_TRUE(second->planned_path.empty());
    const std::vector<std::string> log = item_log_lines(second->log);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "#1 has the name \"v [v].mp4\"; this download is saved as \"v [v] (3).mp4\"");
    EXPECT_EQ(d.console.back(), "[#2] Saved as \"v [v] (3).mp4\": #1 has \"v [v].mp4\"");

    // The next run is named so; nobody else has that name.
    second->planned_path = platform_join(dir.path, "v [v] (3).mp4");
    EXPECT_EQ(_claim_planned_name(d, *second), Name_Claim::Taken);
    EXPECT_EQ(second->name_suffix, " (3)");

    // Every number taken: the item fails with the reason.
    Queue_Item* third = q.add("http://127.0.0.1:1/three/v.mp4", Item_Status::Downloading, name);
    for (int n = 2; n <= 999; ++n)
        q.add("http://127.0.0.1:1/x", Item_Status::Completed, platform_join(dir.path, "v [v] (" + std::to_string(n) + ").mp4"));
    EXPECT_EQ(_claim_planned_name(d, *third), Name_Claim::No_Name);
    EXPECT_EQ(third->error, "Every name like \"v [v].mp4\" is taken in " + dir.path);
}

}  // namespace
}  // namespace vantle::test
