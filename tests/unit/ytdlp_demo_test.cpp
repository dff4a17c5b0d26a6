// The demonstration data as data: the preview and its rows, the five items with their states,
// byte counts, speed history and logs, the console, the next id, and the six painted thumbnails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform_win.h"
#include "thumbnail.h"
#include "ytdlp.h"
#include "ytdlp_demo.h"

namespace vantle {
namespace {

// GoogleTest builds a new fixture object for each TEST_F, so each test below starts from its own
// freshly seeded Downloader and cannot see what another test did to the queue. The seeding leaves
// nothing running, which is why the tests read d directly.
class Demo_Seed : public ::testing::Test {
protected:
    Downloader d;
    const std::string folder = "/home/someone/Videos/Vantle";

    void SetUp() override { ytdlp_seed_demo_data(d, folder); }
    void TearDown() override { ytdlp_shutdown(d); }

    // Searches the queue by id, so a test need not know an item's position. A missing id records a
    // failure that does not stop the test and yields an empty static item, because the returned
    // reference must stay valid after the call. ASSERT macros cannot be used here, since they need
    // a function returning void.
    const Queue_Item& item(int id) {
        for (const Queue_Item* q : d.queue)
            if (q->id == id) return *q;
        ADD_FAILURE() << "no item " << id;
        static const Queue_Item none;
        return none;
    }
    // These two overloads turn both kinds of log into the same vector type, so a test can compare
    // a whole log with one EXPECT_EQ. An Item_Log has to go through item_log_lines, while the
    // console deque is copied directly.
    static std::vector<std::string> lines(const Item_Log& log) { return item_log_lines(log); }
    static std::vector<std::string> lines(const std::deque<std::string>& log) { return {log.begin(), log.end()}; }
};

TEST_F(Demo_Seed, PreviewIsReadyWithItsFieldsAndFiveFormatRows) {
    const Staging& s = d.staging;
    EXPECT_EQ(s.state, Staging_State::Ready);
    EXPECT_EQ(s.url, ytdlp_demo_staging_url);
    // A watch-page address of an 11-character id, as the URL bar's link tests expect.
    EXPECT_EQ(s.url.rfind("https://www.youtube.com/watch?v=", 0), 0u) << s.url;
    EXPECT_EQ(_youtube_video_id(s.url).size(), 11u);
    EXPECT_TRUE(ytdlp_is_media_url(s.url));
    // The preview's own id is a fixed name, separate from the id in its address: demo_staging has
    // 12 characters, the address's id 11. Changing the one does not require changing the other.
    EXPECT_EQ(s.video_id, "demo_staging");
    // Only the length in bytes is held, with some room for rewording: 61 to 73 passes. The word
    // Arena must stay in the title.
    EXPECT_NEAR(double(s.title.size()), 67.0, 6.0) << s.title;
    EXPECT_NE(s.title.find("Arena"), std::string::npos);
    EXPECT_NEAR(double(s.channel.size()), 12.0, 3.0) << s.channel;
    EXPECT_EQ(s.duration, 5420);
    EXPECT_EQ(s.view_count, 184320);
    EXPECT_EQ(s.upload_date, "20250218");
    EXPECT_EQ(s.thumb_key, "demo_staging");
    EXPECT_EQ(s.thumb_url, "demo://staging");
    EXPECT_EQ(s.preset, Best_1080p_MP4);
    EXPECT_TRUE(s.match_source_format);
    EXPECT_TRUE(s.embed_thumbnail);
    // Everything else as the empty preview has it.
    EXPECT_FALSE(s.embed_subtitles);
    EXPECT_FALSE(s.sponsorblock_skip);
    EXPECT_FALSE(s.is_playlist);
    EXPECT_FALSE(s.playlist_hint);
    EXPECT_TRUE(s.entries.empty());
    EXPECT_EQ(s.selected_format, 0);
    // The preview holds its trim times as C strings, so the text has to be compared with
    // EXPECT_STREQ; EXPECT_EQ would compare pointers.
    EXPECT_STREQ(s.trim_from, "");
    EXPECT_STREQ(s.trim_to, "");
    EXPECT_TRUE(s.error.empty());

    struct Row {
        const char *id, *ext, *res;
        float fps;
        const char *vcodec, *acodec;
        int64_t size;
        const char* note;
        bool audio_only;
    };
    // Rows are compared by index, so their order is part of the expectation. A missing stream is
    // spelled "none": 313 and 137 carry video only, 22 carries both, and 251 and 140 have no video
    // and are the audio_only ones.
    const Row rows[] = {
        {"313", "webm", "3840x2160", 60, "vp9", "none", 1420000000, "2160p60 HDR", false},
        {"137", "mp4", "1920x1080", 60, "avc1.64002a", "none", 412000000, "1080p60", false},
        {"22", "mp4", "1280x720", 30, "avc1.64001F", "mp4a.40.2", 188000000, "720p", false},
        {"251", "webm", "audio 160k", 0, "none", "opus", 64200000, "medium", true},
        {"140", "m4a", "audio 128k", 0, "none", "mp4a.40.2", 52800000, "medium", true},
    };
    // This has to be an ASSERT, because the loop indexes five rows and would read past the end of
    // a shorter list.
    ASSERT_EQ(s.formats.size(), 5u);
    for (size_t i = 0; i < 5; i++) {
        SCOPED_TRACE(rows[i].id);
        const Format_Row& f = s.formats[i];
        EXPECT_EQ(f.format_id, rows[i].id);
        EXPECT_EQ(f.ext, rows[i].ext);
        EXPECT_EQ(f.resolution, rows[i].res);
        EXPECT_EQ(f.fps, rows[i].fps);
        EXPECT_EQ(f.vcodec, rows[i].vcodec);
        EXPECT_EQ(f.acodec, rows[i].acodec);
        EXPECT_EQ(f.filesize, rows[i].size);
        EXPECT_EQ(f.note, rows[i].note);
        EXPECT_EQ(f.audio_only, rows[i].audio_only);
    }
}

TEST_F(Demo_Seed, FiveItemsInOrderWithTheirStatesProgressAndBytes) {
    // One row per queue item, in queue order. A null title or channel means that only its length
    // is checked, and both share approx_len, so a row may leave at most one of them null.
    struct Expected {
        int64_t id;
        const char* title;  // null: a described title, only its length is checked
        const char* channel;
        size_t approx_len;  // of the described title or channel
        int64_t duration;
        Quality_Preset preset;
        bool match_source, embed_thumbnail;
        Item_Status status;
        float progress;
        int64_t done, total;
    };
    // The byte counts agree with the progress values: for 101, 155189248 / 242483200 is 0.64, and
    // for 105, 28311552 / 123093700 is about 0.23. Change a pair together with its progress, and
    // for 101 also with the log and console lines that quote 64.0% of 231.25MiB.
    const Expected rows[] = {
        {101, nullptr, "Systems Craft", 56, 2145, Best_1080p_MP4, false, true, Item_Status::Downloading, 0.64f,
         155189248, 242483200},
        {102, "4K HDR Cinematography Reel — Tokyo Night Rain (60fps)", nullptr, 16, 738, Best_4K_Max, true, true,
         Item_Status::Merging, 1.0f, 432013312, 432013312},
        {103, "[4K] 서울 야경 타임랩스 — 남산에서 한강까지", "스튜디오 한강", 0, 3810, Audio_MP3_320, false, true,
         Item_Status::Queued, 0.0f, 0, 0},
        {104, "First-Principles Compilers: Fast Builds Under 200ms", nullptr, 21, 4615, Compact_720p, false, true,
         Item_Status::Completed, 1.0f, 93742694, 93742694},
        {105, "Members-Only Stream VOD — Engine Architecture Deep Dive", "Studio Devlog", 0, 1920, Best_1080p_MP4,
         false, false, Item_Status::Failed, 0.23f, 28311552, 123093700},
    };
    ASSERT_EQ(d.queue.size(), 5u);
    // One past the highest seeded id, so that numbering can go on without repeating an id already
    // in the queue.
    EXPECT_EQ(d.next_id, 106);
    EXPECT_FALSE(d.paused);
    for (size_t i = 0; i < 5; i++) {
        const Expected& e = rows[i];
        const Queue_Item& q = *d.queue[i];
        SCOPED_TRACE(e.id);
        // The id, thumbnail key and address count from 1, the table from 0: row 0 is item 101 with
        // demo001 and demo_1.
        const std::string n = std::to_string(i + 1);
        EXPECT_EQ(q.id, e.id);
        EXPECT_EQ(q.video_id, "demo00" + n);
        EXPECT_EQ(q.thumb_key, "demo_" + n);
        EXPECT_EQ(q.url, "https://www.youtube.com/watch?v=demo00" + n);
        // The ids used here have seven characters, so this also holds _youtube_video_id to
        // accepting an id that is shorter than the usual eleven.
        EXPECT_EQ(_youtube_video_id(q.url), q.video_id);
        if (e.title) {
            EXPECT_EQ(q.title, e.title);
        } else {
            EXPECT_NEAR(double(q.title.size()), double(e.approx_len), 4.0) << q.title;
        }
        if (e.channel) {
            EXPECT_EQ(q.channel, e.channel);
        } else {
            EXPECT_NEAR(double(q.channel.size()), double(e.approx_len), 3.0) << q.channel;
        }
        EXPECT_EQ(q.duration, e.duration);
        EXPECT_EQ(q.preset, e.preset);
        EXPECT_EQ(q.match_source_format, e.match_source);
        EXPECT_EQ(q.embed_thumbnail, e.embed_thumbnail);
        EXPECT_EQ(q.status, e.status);
        EXPECT_FLOAT_EQ(q.progress, e.progress);
        // The displayed value is seeded equal to the real one, so a demo item shows its final
        // progress from the start instead of beginning at zero.
        EXPECT_FLOAT_EQ(q.display_progress, e.progress);
        EXPECT_EQ(q.downloaded_bytes, e.done);
        EXPECT_EQ(q.total_bytes, e.total);
        EXPECT_EQ(q.output_dir, folder);
        EXPECT_EQ(q.output_template, "%(title)s [%(id)s].%(ext)s");
        // Fields the table leaves out are zero or empty.
        EXPECT_FALSE(q.embed_subtitles);
        EXPECT_FALSE(q.sponsorblock_skip);
        EXPECT_FALSE(q.file_exists);
        EXPECT_TRUE(q.format_id.empty());
        EXPECT_TRUE(q.trim_from.empty() && q.trim_to.empty());
        EXPECT_TRUE(q.current_file.empty());
        EXPECT_EQ(q.done_bytes, 0);
        EXPECT_EQ(q.stream_bytes, 0);
        EXPECT_EQ(q.stream_total, 0);
        EXPECT_EQ(q.last_sample_time, 0);
        EXPECT_FALSE(q.process_running);
        // Items 101 and 102 say Downloading and Merging although no thread or child process stands
        // behind them; the states are plain data.
        EXPECT_FALSE(q.thread.joinable());
        // Speed, time left and history belong to the downloading item alone, the output path to
        // the completed one and the error text to the failed one. These three conditions make sure
        // that none of it leaks into another item.
        if (e.id != 101) {
            EXPECT_EQ(q.speed, 0.0);
            EXPECT_EQ(q.eta, 0);
            EXPECT_EQ(q.speed_history_count, 0);
        }
        if (e.id != 104) {
            EXPECT_TRUE(q.output_path.empty());
        }
        if (e.id != 105) {
            EXPECT_TRUE(q.error.empty());
        }
    }
}

TEST_F(Demo_Seed, DownloadingItemHasItsSpeedEtaAndFortyTwoSamples) {
    const Queue_Item& q = item(101);
    EXPECT_DOUBLE_EQ(q.speed, 15518924.8);
    // Speed is in bytes per second, and 14.8 times 1048576 gives 15518924.8, the 14.80MiB/s of the
    // log line.
    EXPECT_NEAR(q.speed / 1048576.0, 14.8, 1e-9);
    // The rest, 242483200 - 155189248 = 87293952 bytes, takes about 5.6 seconds at that speed, and
    // the seeded value is 6, as in the log's 00:06.
    EXPECT_EQ(q.eta, 6);
    EXPECT_EQ(q.speed_history_count, 42);
    // The head stands one past the last sample, which sits in slot 41. Head and count are equal
    // because the history has not wrapped round yet.
    EXPECT_EQ(q.speed_history_head, 42);
    for (int i = 0; i < 42; i++) {
        // The two waves add at most 3.2 to or take 3.2 from 13.8, so each sample lies between 10.6
        // and 17.0 and the clamp changes none of them. Sample 0 is 0 + 1.1 + 13.8 = 14.9.
        const double raw = 2.1 * std::sin(0.35 * i) + 1.1 * std::cos(0.78 * i) + 13.8;
        EXPECT_FLOAT_EQ(q.speed_history[i], float(std::clamp(raw, 6.5, 19.5))) << "sample " << i;
        EXPECT_GE(q.speed_history[i], 6.5f);
        EXPECT_LE(q.speed_history[i], 19.5f);
    }
    for (int i = 42; i < ytdlp_speed_history_slots; i++) EXPECT_EQ(q.speed_history[i], 0.0f) << "slot " << i;
}

TEST_F(Demo_Seed, ItemLogsOutputPathAndError) {
    EXPECT_EQ(lines(item(101).log), (std::vector<std::string>{
                                        "[youtube] Extracting URL: https://www.youtube.com/watch?v=demo001",
                                        "[info] demo001: Downloading 1 format(s): 137+140",
                                        "[download]  64.0% of 231.25MiB at 14.80MiB/s ETA 00:06",
                                    }));
    EXPECT_EQ(lines(item(102).log),
              (std::vector<std::string>{"[Merger] Merging formats into \"4K HDR Cinematography Reel [demo002].mp4\""}));
    EXPECT_TRUE(item(103).log.empty());
    EXPECT_EQ(lines(item(104).log), (std::vector<std::string>{"[EmbedThumbnail] ffmpeg: Adding thumbnail to "
                                                              "\"First-Principles Compilers [demo004].mp4\""}));
    EXPECT_EQ(lines(item(105).log),
              (std::vector<std::string>{"ERROR: unable to download video data: HTTP Error 403: Forbidden"}));

    // Folder and file joined with the platform's separator; the flag stays false, nothing is on disk.
    const std::string expected_path =
        folder + std::string(1, platform_path_separator()) + "First-Principles Compilers [demo004].mp4";
    // The path is checked first against one put together by hand, because a mistake inside
    // platform_join would cancel out if the seeding used the same function.
    EXPECT_EQ(item(104).output_path, expected_path);
    EXPECT_EQ(item(104).output_path, platform_join(folder, "First-Principles Compilers [demo004].mp4"));
    EXPECT_FALSE(item(104).file_exists);
    EXPECT_EQ(item(105).error, "HTTP Error 403: Forbidden (try browser cookies or update yt-dlp)");
}

TEST_F(Demo_Seed, ConsoleHoldsTheFiveLinesInOrder) {
    // Item 103 is still queued, has an empty log and therefore no line here. The console's text
    // for 104 and 105 is not a copy of those items' own logs.
    EXPECT_EQ(lines(d.console), (std::vector<std::string>{
                                    "[Vantle] Demo mode active — seeded 5 queue items and 1 staging preview",
                                    "[#101] [download] 64.0% of 231.25MiB at 14.80MiB/s ETA 00:06",
                                    "[#102] [Merger] Merging formats into \"4K HDR Cinematography Reel [demo002].mp4\"",
                                    "[#104] Completed: First-Principles Compilers [demo004].mp4",
                                    "[#105] ERROR: HTTP Error 403: Forbidden",
                                }));
}

// Seeding over a used downloader replaces everything rather than adding to it.
TEST(Demo_Seed_Again, ReplacesPreviewQueueAndConsole) {
    Downloader d;
    Config cfg;
    {
        // The helpers ending in _locked are called with d.lock held. The block ends before the
        // seeding calls, so the lock is free again by then.
        std::lock_guard<std::mutex> hold(d.lock);
        d.next_id = 40;
        for (int i = 0; i < 3; i++) d.queue.push_back(_make_queue_item_locked(d, cfg));
        _append_console_locked(d, "[queue] old line");
        d.staging.state = Staging_State::Failed;
        d.staging.error = "old";
        d.staging.playlist_hint = true;
    }
    ytdlp_seed_demo_data(d, "/tmp/x");
    // Seeding twice covers both a used and an already seeded downloader. If items were added
    // instead of replaced, the queue would hold 3 + 5 + 5 = 13, and the folder of the first item
    // shows that the later call wins.
    ytdlp_seed_demo_data(d, "/tmp/y");
    ASSERT_EQ(d.queue.size(), 5u);
    EXPECT_EQ(d.queue.front()->id, 101);
    EXPECT_EQ(d.queue.back()->id, 105);
    EXPECT_EQ(d.queue.front()->output_dir, "/tmp/y");
    EXPECT_EQ(d.next_id, 106);
    EXPECT_EQ(d.console.size(), 5u);
    EXPECT_EQ(d.staging.state, Staging_State::Ready);
    EXPECT_TRUE(d.staging.error.empty());
    EXPECT_FALSE(d.staging.playlist_hint);
    ytdlp_shutdown(d);
}

// ---------------------------------------------------------------- thumbnails

struct Art_Row {
    // Cache key of the picture; the same strings appear as thumb_key in the preview and in the
    // five queue items.
    const char* key;
    uint8_t a[3], b[3], c[3];
};
// Must stay in the order of ytdlp_demo_art, since the thumbnail test compares the two tables index
// by index.
const Art_Row art_rows[] = {
    {"demo_staging", {0x18, 0x22, 0x3a}, {0x58, 0x24, 0x4a}, {0xeb, 0x44, 0x5a}},
    {"demo_1", {0x12, 0x2c, 0x3e}, {0x1e, 0x60, 0x76}, {0x38, 0xbd, 0xf8}},
    {"demo_2", {0x2e, 0x18, 0x3e}, {0x84, 0x2e, 0x56}, {0xf4, 0x72, 0xb6}},
    {"demo_3", {0x1a, 0x30, 0x2a}, {0x4a, 0x6c, 0x42}, {0x4a, 0xde, 0x80}},
    {"demo_4", {0x24, 0x24, 0x34}, {0x52, 0x4a, 0x7c}, {0xa7, 0x8b, 0xfa}},
    {"demo_5", {0x38, 0x1a, 0x1e}, {0x70, 0x2a, 0x26}, {0xf8, 0x71, 0x71}},
};

// Pixels are four bytes each in rows without padding. At width 320 the centre (160, 90) starts at
// byte (90 * 320 + 160) * 4 = 115840.
const uint8_t* pixel(const Thumbnail_Entry& e, int x, int y) { return e.pixels + (size_t(y) * e.width + x) * 4; }

// Expected channel after the vignette: v * colour, truncated.
void expect_pixel(const Thumbnail_Entry& e, int x, int y, const uint8_t rgb[3], float v) {
    const uint8_t* p = pixel(e, x, y);
    // A difference of 1 is allowed for rounding in the painter. For the top-left corner of demo_1,
    // 0.58 times red 0x12 is 10.44, so 9 to 11 passes. Alpha gets no such room and must be fully
    // opaque.
    for (int ch = 0; ch < 3; ch++)
        EXPECT_NEAR(p[ch], int(v * float(rgb[ch])), 1) << e.key << " at " << x << "," << y << " channel " << ch;
    EXPECT_EQ(p[3], 255) << e.key;
}

// Takes cache.lock for the whole check, so the caller must not hold it already. The function
// returns void because ASSERT leaves it early, which ends only this function and not the calling
// test.
void expect_demo_entries(Thumbnail_Cache& cache) {
    std::lock_guard<std::mutex> hold(cache.lock);
    EXPECT_EQ(cache.entries.size(), 6u);
    EXPECT_FALSE(cache.pool_started);  // no fetch, no worker
    EXPECT_TRUE(cache.jobs.empty());
    const uint8_t triangle[3] = {245, 247, 250};
    for (const Art_Row& row : art_rows) {
        SCOPED_TRACE(row.key);
        auto it = cache.entries.find(row.key);
        // Stops before the iterator is dereferenced when the key is missing.
        ASSERT_NE(it, cache.entries.end());
        const Thumbnail_Entry& e = *it->second;
        EXPECT_EQ(e.state, Thumb_State::Decoded);
        EXPECT_EQ(e.url, "demo://procedural");
        EXPECT_EQ(e.width, 320);
        EXPECT_EQ(e.height, 180);
        EXPECT_EQ(e.texture, 0u);
        EXPECT_FALSE(e.pixels_from_stb);
        ASSERT_NE(e.pixels, nullptr);
        // Top-left corner: colour A under the darkest vignette (0.58); bottom-right: colour B.
        expect_pixel(e, 0, 0, row.a, 0.58f);
        expect_pixel(e, 319, 179, row.b, 0.58f);
        // Centre: inside the play triangle, where the vignette is 1.
        expect_pixel(e, 160, 90, triangle, 1.0f);
        // On the ring right of the badge (d = 23): accent colour C.
        const float dx = 23.0f / 160.0f;
        // The point lies on the middle row, so only the horizontal distance darkens it: 23 / 160
        // is 0.14375, which gives a factor of about 0.994. For demo_1 that turns blue 0xf8 from
        // 248 into 246.
        expect_pixel(e, 183, 90, row.c, 1.0f - 0.28f * dx * dx);
    }
}

TEST(Demo_Thumbnails, SixDecodedPicturesInTheirColours) {
    // Both tables are indexed up to 5 below, so a different count has to end the test here.
    ASSERT_EQ(ytdlp_demo_art_count, 6);
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(art_rows[i].key);
        EXPECT_STREQ(ytdlp_demo_art[i].key, art_rows[i].key);
        EXPECT_TRUE(std::equal(art_rows[i].a, art_rows[i].a + 3, ytdlp_demo_art[i].colour_a));
        EXPECT_TRUE(std::equal(art_rows[i].b, art_rows[i].b + 3, ytdlp_demo_art[i].colour_b));
        EXPECT_TRUE(std::equal(art_rows[i].c, art_rows[i].c + 3, ytdlp_demo_art[i].colour_c));
    }

    Thumbnail_Cache cache;
    ytdlp_seed_demo_thumbnails(cache);
    expect_demo_entries(cache);
    thumbnail_cache_shutdown(cache);  // frees the pixels no upload took
}

}  // namespace
}  // namespace vantle
