// Real downloads: Debian's yt-dlp and ffmpeg against media this test makes with ffmpeg and serves
// from 127.0.0.1, driven through inspection, enqueue, the scheduler and the workers (no UI).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include "platform_win.h"
#include "real_downloads.h"
#include "ytdlp_ops.h"

using namespace vantle;
using namespace vantle::test;

namespace {

// Reads the "Threads:" line that Linux keeps for this process. For "Threads:\t12", substr(8)
// leaves "\t12" and stoi skips the tab, giving 12. Returns -1 when no such line is found.
int _thread_count() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    return -1;
}

// Gives the extension with its dot, as the tables below spell it: "a/b.mp4" gives ".mp4". A path
// with no dot gives an empty string.
std::string _ends(const std::string& path) {
    size_t dot = path.find_last_of('.');
    return dot == std::string::npos ? "" : path.substr(dot);
}

}  // namespace

class Downloads : public Real_Downloads<> {
protected:
    void SetUp() override {
        // A fatal failure inside start() returns only from start(); the macro makes SetUp stop as
        // well, before it adds routes to a server that may not be up.
        ASSERT_NO_FATAL_FAILURE(start(platform_find_in_path("yt-dlp").path));
        // The throttled copy of the mp4 makes a run last long enough to watch, cancel or remove it.
        Http_Response slow;
        slow.content_type = "video/mp4";
        slow.body = file_text(media.mp4);
        slow.throttle_bytes_per_sec = 64 * 1024;
        http_server_add_route(server, "/slow/sample.mp4", slow);
        Http_Response stall;
        stall.content_type = "text/html";
        // Keeps an inspection of this page running, so that the shutdown test has one in progress.
        stall.stall = true;
        http_server_add_route(server, "/stall.html", stall);
    }
    // This member hides the free function of the same name, hence the qualified call. It passes
    // the current `limit`, so a test must set that before it pumps.
    bool pump_until(const std::function<bool()>& pred, int timeout_ms = 120000) {
        return vantle::test::pump_until(d, engine, nullptr, limit, pred, timeout_ms);
    }
    bool all_settled() { return queue_settled(d); }
    // Enqueues the inspected media with the given preset and format row, and returns the new
    // item's id. Staging must yield exactly one item, because the id is read from the back of the
    // queue. The lock is held only around the fields, not across the enqueue call.
    int64_t enqueue_with(Quality_Preset preset, int64_t row = 0) {
        {
            std::lock_guard<std::mutex> hold(d.lock);
            d.staging.preset = preset;
            d.staging.selected_format = row;
        }
        // EXPECT, not ASSERT: gtest's fatal assertions cannot be used in a function that returns a
        // value.
        EXPECT_EQ(ytdlp_enqueue_from_staging(d, cfg, nullptr), 1);
        std::lock_guard<std::mutex> hold(d.lock);
        return d.queue.back()->id;
    }

    // Downloads allowed at once, handed to the scheduler through pump_until.
    int limit = 4;
};

TEST_F(Downloads, InspectMp4AndSeparateStreamsAndMissingFile) {
    ASSERT_EQ(inspect(url("/sample.mp4")), Staging_State::Ready);
    {
        std::lock_guard<std::mutex> hold(d.lock);
        EXPECT_EQ(d.staging.title, "sample");
        EXPECT_TRUE(d.staging.error.empty());
        ASSERT_EQ(d.staging.formats.size(), 1u);
        EXPECT_EQ(d.staging.formats[0].ext, "mp4");
    }
    ASSERT_EQ(inspect(url("/hls/master.m3u8")), Staging_State::Ready);
    {
        std::lock_guard<std::mutex> hold(d.lock);
        EXPECT_EQ(d.staging.title, "master");
        ASSERT_GE(d.staging.formats.size(), 2u);
        EXPECT_FALSE(d.staging.formats.front().audio_only);  // best first: the video rendition
        EXPECT_TRUE(d.staging.formats.back().audio_only);
    }
    ASSERT_EQ(inspect(url("/missing.mp4")), Staging_State::Failed);
    std::lock_guard<std::mutex> hold(d.lock);
    // rfind with position 0 is a prefix test: it gives 0 only when the error begins with
    // "[generic]".
    EXPECT_EQ(d.staging.error.rfind("[generic]", 0), 0u) << d.staging.error;
    EXPECT_NE(d.staging.error.find("404"), std::string::npos);
    // The console holds the error one line per line of it, the last lines last.
    const std::string shown = "[inspect] ERROR: " + d.staging.error;
    // One more than the number of line breaks: an error with one break takes the last two console
    // entries.
    const size_t lines = static_cast<size_t>(std::count(shown.begin(), shown.end(), '\n')) + 1;
    // Must be fatal: with fewer entries, the unsigned subtraction below would wrap to a huge
    // index.
    ASSERT_GE(d.console.size(), lines);
    std::string tail;
    for (size_t i = d.console.size() - lines; i < d.console.size(); ++i) tail += (tail.empty() ? "" : "\n") + d.console[i];
    EXPECT_EQ(tail, shown);
}

TEST_F(Downloads, EveryPresetCompletesWithItsFile) {
    // `ext` lists the accepted extensions, one of which must match. `streams` is the total
    // expected in the file: 2 is one video and one audio, 1 is audio alone.
    struct Case {
        const char* path;
        Quality_Preset preset;
        std::vector<std::string> ext;
        int streams;  // 0: not checked
    } cases[] = {
        {"/sample.mp4", Best_1080p_MP4, {".mp4"}, 2},
        {"/hls/master.m3u8", Best_4K_Max, {".mp4"}, 2},
        {"/sample.mp4", Compact_720p, {".mp4"}, 2},
        {"/sample.mp4", Audio_MP3_320, {".mp3"}, 1},
        {"/sample.mp4", Audio_Opus, {".opus"}, 1},
        {"/hls/master.m3u8", Custom_Format, {".mp4", ".mkv"}, 2},  // the video-only row, merged with audio
    };
    std::vector<int64_t> ids;
    for (const Case& c : cases) {
        ASSERT_EQ(inspect(url(c.path)), Staging_State::Ready) << c.path;
        ids.push_back(enqueue_with(c.preset, 0));
        ytdlp_clear_staging(d);
    }
    // Distinct file names: the same source downloaded twice would be "already downloaded".
    {
        std::lock_guard<std::mutex> hold(d.lock);
        // Set before pump_until starts the runs. An item with id 3 and the title "sample" is
        // written as "sample-3" plus its extension.
        for (Queue_Item* item : d.queue) item->output_template = "%(title)s-" + std::to_string(item->id) + ".%(ext)s";
    }
    ASSERT_TRUE(pump_until([&] { return all_settled(); }));
    for (size_t i = 0; i < ids.size(); ++i) {
        Item_View v = item_view(d, ids[i]);
        SCOPED_TRACE(std::string(cases[i].path) + " preset " + std::to_string(cases[i].preset));
        EXPECT_EQ(v.status, Item_Status::Completed) << v.error;
        EXPECT_TRUE(v.file_exists);
        EXPECT_TRUE(platform_file_exists(v.output_path)) << v.output_path;
        EXPECT_NE(std::find(cases[i].ext.begin(), cases[i].ext.end(), _ends(v.output_path)), cases[i].ext.end())
            << v.output_path;
        EXPECT_FLOAT_EQ(v.progress, 1.0f);
        // Matches only at the start of a line, so a marker quoted in the middle of one does not
        // count.
        auto has = [&](const std::string& prefix) {
            return std::any_of(v.log.begin(), v.log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
        };
        // The markers in words, yt-dlp's own lines, the figures as a readable line; no debug noise.
        EXPECT_TRUE(has("Title: ") && has("Id: ") && has("File: "));
        EXPECT_TRUE(has("[download] Destination: ") && has("100.0 % of "));
        EXPECT_FALSE(has("VNTITLE:") || has("VNPROG|") || has("[debug] "));
        EXPECT_TRUE(v.progress_record.starts_with("VNPROG|")) << v.progress_record;  // the latest, not in the log
        if (cases[i].streams > 0) {
            std::string probe;
            media_run("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 " + media_shell_quote(v.output_path),
                      &probe);
            int video = 0, audio = 0;
            // ffprobe prints one codec type per stream, so counting the words counts the streams.
            // Stepping p past each match keeps the search from finding it again.
            for (size_t p = 0; (p = probe.find("video", p)) != std::string::npos; ++p) ++video;
            for (size_t p = 0; (p = probe.find("audio", p)) != std::string::npos; ++p) ++audio;
            EXPECT_EQ(audio, 1) << probe;
            // Whatever is not the single audio stream must be video: 2 gives one, 1 gives none.
            EXPECT_EQ(video, cases[i].streams - 1) << probe;
        }
    }
}

TEST_F(Downloads, LimitOfTwoIsNeverExceeded) {
    limit = 2;
    std::vector<int64_t> ids;
    for (int i = 0; i < 5; ++i) {
        ids.push_back(add_item(d, cfg, url("/slow/sample.mp4")));
        std::lock_guard<std::mutex> hold(d.lock);
        // All five items share one link, so each needs a file name of its own.
        d.queue.back()->output_template = "slow-" + std::to_string(i) + ".%(ext)s";
    }
    int most = 0;
    ASSERT_TRUE(pump_until([&] {
        // Sampled each time the predicate is polled, keeping the highest count seen.
        most = std::max(most, media_count_children_matching("yt-dlp"));
        return all_settled();
    }, 240000));
    // Equality checks both sides: more than 2 breaks the limit, and fewer means the downloads
    // never ran side by side.
    EXPECT_EQ(most, 2);
    for (int64_t id : ids) EXPECT_EQ(item_status(d, id), Item_Status::Completed) << item_view(d, id).error;
}

TEST_F(Downloads, CancelRunningDownloadThenRetry) {
    int64_t id = add_item(d, cfg, url("/slow/sample.mp4"));
    // Waits for received bytes, so that the cancel hits a transfer in progress and the process
    // group is known.
    ASSERT_TRUE(pump_until([&] { return item_view(d, id).downloaded_bytes > 0; }));
    int64_t group = item_view(d, id).group;
    ASSERT_GT(group, 0);
    ytdlp_cancel(d, id);
    // The status changes within the call itself, while the worker may still be winding down; the
    // pump below waits for its thread to go.
    EXPECT_EQ(item_status(d, id), Item_Status::Cancelled);
    EXPECT_EQ(console_copy(d).back(), "[#" + std::to_string(id) + "] Cancelling...");
    ASSERT_TRUE(pump_until([&] { return !item_view(d, id).has_thread; }));
    EXPECT_TRUE(console_has(d, "[#" + std::to_string(id) + "] Cancelled"));
    EXPECT_EQ(item_status(d, id), Item_Status::Cancelled);
    // Checks the whole process group, so a helper started by yt-dlp may not outlive it either.
    EXPECT_TRUE(media_pids_in_group(static_cast<int>(group)).empty());
    EXPECT_EQ(media_count_children_matching("yt-dlp"), 0);

    // Unthrottled now, the retry finishes (yt-dlp resumes or restarts the partial file).
    Http_Response fast;
    fast.content_type = "video/mp4";
    fast.body = file_text(media.mp4);
    http_server_add_route(server, "/slow/sample.mp4", fast);
    ytdlp_retry(d, id);
    // Retry only queues the item again; it runs once the pump below schedules it.
    EXPECT_EQ(item_status(d, id), Item_Status::Queued);
    ASSERT_TRUE(pump_until([&] { return all_settled(); }));
    Item_View v = item_view(d, id);
    EXPECT_EQ(v.status, Item_Status::Completed) << v.error;
    EXPECT_TRUE(v.file_exists);
}

TEST_F(Downloads, RemoveRunningAndShutDownWithRunningWork) {
    // Taken before any download starts, as the level the thread count must return to at the end.
    int baseline_threads = _thread_count();
    int64_t removed = add_item(d, cfg, url("/slow/sample.mp4"));
    ASSERT_TRUE(pump_until([&] { return item_view(d, removed).process_running; }));
    ytdlp_remove(d, removed);
    // An id of 0 means that the item is no longer in the queue.
    EXPECT_EQ(item_view(d, removed).id, 0);
    // Nothing is pumped or waited for in between, so the process must be gone by the time
    // ytdlp_remove returns.
    EXPECT_EQ(media_count_children_matching("yt-dlp"), 0);

    for (int i = 0; i < 2; ++i) {
        add_item(d, cfg, url("/slow/sample.mp4"));
        std::lock_guard<std::mutex> hold(d.lock);
        d.queue.back()->output_template = "run-" + std::to_string(i) + ".%(ext)s";
    }
    ASSERT_TRUE(pump_until([&] {
        std::lock_guard<std::mutex> hold(d.lock);
        // The size is tested first, which keeps both indexes in range.
        return d.queue.size() == 2 && d.queue[0]->process_running && d.queue[1]->process_running;
    }));
    ytdlp_start_inspect(d, engine, cfg, nullptr, url("/stall.html"), false);
    ASSERT_TRUE(wait_until([&] {
        std::lock_guard<std::mutex> hold(d.lock);
        return d.inspect_running;
    }));
    // Two downloads and the stalled inspection.
    EXPECT_EQ(media_count_children_matching("yt-dlp"), 3);

    // The checks that follow do not wait: when this call returns, the processes must have ended,
    // the queue and console must be empty and the inspection thread must be joined.
    ytdlp_shutdown(d);
    EXPECT_EQ(media_count_children_matching("yt-dlp"), 0);
    EXPECT_TRUE(media_descendant_pids().empty());
    {
        std::lock_guard<std::mutex> hold(d.lock);
        EXPECT_TRUE(d.queue.empty());
        EXPECT_TRUE(d.console.empty());
        EXPECT_FALSE(d.inspect_thread.joinable());
    }
    // The server's connection threads end once their clients are gone.
    EXPECT_TRUE(wait_until([&] { return _thread_count() <= baseline_threads; }, 60000))
        << _thread_count() << " > " << baseline_threads;
}
