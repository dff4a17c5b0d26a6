// Downloads that must never lose a file or report a false success, run with real yt-dlp (Debian's
// 2023.03.04 and the current build) and ffmpeg against media served from 127.0.0.1.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform_win.h"
#include "real_downloads.h"
#include "ytdlp_ops.h"

using namespace vantle;
using namespace vantle::test;

namespace {

struct Build {
    const char* name;
    std::string path;
};

std::string _current_ytdlp() { return std::string(VANTLE_SHARED_DIR) + "/fixtures/ytdlp/bin/yt-dlp-2026.08.19"; }

std::vector<Build> _builds() {
    return {{"debian", platform_find_in_path("yt-dlp").path}, {"current", _current_ytdlp()}};
}

double _duration_of(const std::string& path) {
    std::string out;
    media_run("ffprobe -v error -show_entries format=duration -of csv=p=0 " + media_shell_quote(path), &out);
    try {
        return std::stod(out);
    } catch (...) {
        return -1;
    }
}

std::vector<std::string> _files_in(const std::string& dir) {
    std::string out;
    media_run("ls -A " + media_shell_quote(dir), &out);
    return nonempty_lines(out);
}

// An RSS feed of pages; yt-dlp's generic extractor lists each item as an entry to be resolved.
Http_Response _feed(const std::string& base, const std::vector<std::pair<std::string, std::string>>& items) {
    Http_Response r;
    r.content_type = "application/rss+xml";
    r.body = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>A feed</title><link>" + base +
             "/</link><description>d</description>";
    for (const auto& [title, path] : items)
        r.body += "<item><title>" + title + "</title><link>" + base + path + "</link><guid>" + path + "</guid></item>";
    r.body += "</channel></rss>";
    return r;
}

Http_Response _page_with_video(const std::string& title) {
    Http_Response r;
    r.content_type = "text/html";
    r.body = "<html><head><title>" + title + "</title></head><body><video src=\"/sample.mp4\"></video></body></html>";
    return r;
}

bool _log_has(const Item_View& v, const std::string& needle) {
    return std::any_of(v.log.begin(), v.log.end(), [&](const std::string& l) { return l.find(needle) != std::string::npos; });
}

}  // namespace

class Safety : public Real_Downloads<::testing::TestWithParam<int>> {
protected:
    void SetUp() override {
        build = _builds()[static_cast<size_t>(GetParam())];
        ASSERT_NO_FATAL_FAILURE(start(build.path));
        // A page with two videos: yt-dlp's generic extractor makes it a list of two entries whose
        // address is the page itself.
        Http_Response page;
        page.content_type = "text/html";
        page.body = "<html><head><title>Two videos on one page</title></head><body>"
                    "<video src=\"/sample.mp4\"></video><video src=\"/second.mp4\"></video></body></html>";
        http_server_add_route(server, "/multi.html", page);
        Http_Response second;
        second.content_type = "video/mp4";
        second.body = file_text(media.mp4);
        http_server_add_route(server, "/second.mp4", second);
    }

    Build build;
};

INSTANTIATE_TEST_SUITE_P(Builds, Safety, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& i) { return std::string(_builds()[i.param].name); });

// An audio preset after a video of the same link: yt-dlp took the video as its source, extracted
// the audio and deleted the video.
TEST_P(Safety, AudioAfterVideoKeepsTheVideo) {
    Item_View video = run("/sample.mp4", Best_1080p_MP4);
    ASSERT_EQ(video.status, Item_Status::Completed) << video.error;
    const std::string video_bytes = file_text(video.output_path);
    ASSERT_FALSE(video_bytes.empty());

    for (Quality_Preset preset : {Audio_MP3_320, Audio_Opus}) {
        Item_View audio = run("/sample.mp4", preset);
        SCOPED_TRACE(audio.output_path);
        EXPECT_EQ(audio.status, Item_Status::Completed) << audio.error;
        EXPECT_TRUE(audio.file_exists);
        EXPECT_NE(audio.output_path, video.output_path);
        EXPECT_TRUE(platform_file_exists(audio.output_path));
        EXPECT_TRUE(file_text(video.output_path) == video_bytes) << "the video was changed or deleted";
    }
    EXPECT_EQ(_files_in(out_dir).size(), 3u);
}

// A clip, then the whole video, then the whole video again: each distinct request has its own file,
// and only the very same request finishes with the file that is there.
TEST_P(Safety, DistinctRequestsGetDistinctFiles) {
    Item_View clip = run("/sample.mp4", Best_1080p_MP4, "0:00", "0:01");
    ASSERT_EQ(clip.status, Item_Status::Completed) << clip.error;
    EXPECT_NE(clip.output_path.find("(0m00s-0m01s)"), std::string::npos) << clip.output_path;
    EXPECT_LT(_duration_of(clip.output_path), 2.0);

    Item_View full = run("/sample.mp4", Best_1080p_MP4);
    ASSERT_EQ(full.status, Item_Status::Completed) << full.error;
    EXPECT_NE(full.output_path, clip.output_path);
    EXPECT_GT(_duration_of(full.output_path), 2.5);
    EXPECT_FALSE(_log_has(full, "Already downloaded"));

    Item_View small = run("/sample.mp4", Compact_720p);
    ASSERT_EQ(small.status, Item_Status::Completed) << small.error;
    EXPECT_NE(small.output_path, full.output_path);
    EXPECT_NE(small.output_path, clip.output_path);

    Item_View again = run("/sample.mp4", Best_1080p_MP4);
    ASSERT_EQ(again.status, Item_Status::Completed) << again.error;
    EXPECT_EQ(again.output_path, full.output_path);
    EXPECT_TRUE(again.file_exists);
    EXPECT_TRUE(_log_has(again, "Already downloaded")) << again.log.size();
    EXPECT_EQ(_files_in(out_dir).size(), 3u);
}

// Separate video and audio streams with no FFmpeg: yt-dlp exits 0 with two unmerged parts and
// names a merged file that does not exist. That is a failure with the reason, never Completed.
TEST_P(Safety, UnmergedStreamsWithoutFfmpegFail) {
    // yt-dlp would find the system's FFmpeg on its own; a folder without it stands for none.
    engine_set_tools(engine, build.path, out_dir + "/no-ffmpeg-here/ffmpeg", engine_get_snapshot(engine).ytdlp_version);
    Item_View v = run("/hls/master.m3u8", Best_4K_Max);
    EXPECT_EQ(v.status, Item_Status::Failed);
    EXPECT_FALSE(v.file_exists);
    EXPECT_NE(v.error.find("FFmpeg is needed to merge video and audio"), std::string::npos) << v.error;
    EXPECT_TRUE(_log_has(v, "Failed: FFmpeg is needed"));
}

// One queue item is one media: a quick-added page with two videos, and each entry picked from its
// preview, write exactly one file each (the whole list went into one item before).
TEST_P(Safety, OneItemDownloadsOneEntry) {
    Quick_Add_Result quick = ytdlp_quick_add_url(d, cfg, nullptr, url("/multi.html"));
    ASSERT_TRUE(quick.added);
    ASSERT_TRUE(pump_until(d, engine, nullptr, 4, [&] { return queue_settled(d); }, 120000));
    Item_View q = item_view(d, quick.item_id);
    EXPECT_EQ(q.status, Item_Status::Completed) << q.error;
    EXPECT_EQ(_files_in(out_dir).size(), 1u);
    ytdlp_clear_done(d);
    media_remove_tree(out_dir);

    ASSERT_EQ(inspect(url("/multi.html")), Staging_State::Ready);
    {
        std::lock_guard<std::mutex> hold(d.lock);
        ASSERT_TRUE(d.staging.is_playlist);
        ASSERT_EQ(d.staging.entries.size(), 2u);
        d.staging.entries[1].selected = true;
    }
    ASSERT_EQ(ytdlp_enqueue_from_staging(d, cfg, nullptr), 1);
    ASSERT_TRUE(pump_until(d, engine, nullptr, 4, [&] { return queue_settled(d); }, 120000));
    std::vector<std::string> files = _files_in(out_dir);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(files[0].find("(2)"), std::string::npos) << files[0];
    {
        std::lock_guard<std::mutex> hold(d.lock);
        EXPECT_EQ(d.queue.back()->status, Item_Status::Completed) << d.queue.back()->error;
        d.staging.entries[0].selected = true;
        d.staging.entries[1].selected = false;
    }
    ASSERT_EQ(ytdlp_enqueue_from_staging(d, cfg, nullptr), 1);
    ASSERT_TRUE(pump_until(d, engine, nullptr, 4, [&] { return queue_settled(d); }, 120000));
    files = _files_in(out_dir);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_NE(files[0], files[1]);
}

// yt-dlp's own reason is the item's error (its usage line, its last ERROR line), never only the
// exit code; the same for inspection, without the JSON "null" or a doubled prefix; and the hint
// table names the cause.
TEST_P(Safety, YtdlpsOwnReasonIsTheError) {
    Item_View usage = run("/sample.mp4", Best_1080p_MP4, "abc", "1:2:3");
    EXPECT_EQ(usage.status, Item_Status::Failed);
    EXPECT_NE(usage.error.find(": error: invalid --download-sections time range"), std::string::npos) << usage.error;
    EXPECT_EQ(usage.error.find("exited with code"), std::string::npos) << usage.error;

    Item_View missing = run("/missing.mp4", Best_1080p_MP4);
    EXPECT_EQ(missing.status, Item_Status::Failed);
    EXPECT_EQ(missing.error.rfind("[generic]", 0), 0u) << missing.error;
    EXPECT_NE(missing.error.find("HTTP Error 404"), std::string::npos) << missing.error;
    {
        std::lock_guard<std::mutex> hold(d.lock);
        EXPECT_EQ(d.queue.back()->hint.key, "http_404");
    }

    ASSERT_EQ(inspect(url("/missing.mp4")), Staging_State::Failed);
    std::lock_guard<std::mutex> hold(d.lock);
    const std::string& e = d.staging.error;
    EXPECT_EQ(e.rfind("[generic]", 0), 0u) << e;
    EXPECT_EQ(e.find("null"), std::string::npos) << e;
    EXPECT_EQ(e.find("ERROR:"), std::string::npos) << e;
    EXPECT_EQ(d.console.back(), "[inspect] ERROR: " + e);
    EXPECT_EQ(d.staging.hint.key, "http_404");
    EXPECT_EQ(d.staging.hint.action, Hint_Action::Open_Log);
}

// The same request twice into one folder: both ran at once and one failed with "Unable to rename
// file". A request already queued or running is not added again, however it comes (quick add,
// preview, retry); another preset of the same link is another request and runs beside it.
TEST_P(Safety, SameRequestIsNeverQueuedTwice) {
    const std::string link = url("/sample.mp4");
    Quick_Add_Result first = ytdlp_quick_add_url(d, cfg, nullptr, link);
    ASSERT_TRUE(first.added);
    Quick_Add_Result again = ytdlp_quick_add_url(d, cfg, nullptr, "  " + link + " ");
    EXPECT_FALSE(again.added);
    EXPECT_TRUE(again.duplicate);
    EXPECT_EQ(again.item_id, first.item_id);

    ASSERT_EQ(inspect(link), Staging_State::Ready);
    int64_t dups = 0;
    EXPECT_EQ(ytdlp_enqueue_from_staging(d, cfg, nullptr, &dups), 0);
    EXPECT_EQ(dups, 1);
    {
        std::lock_guard<std::mutex> hold(d.lock);
        d.staging.preset = Audio_MP3_320;
    }
    EXPECT_EQ(ytdlp_enqueue_from_staging(d, cfg, nullptr, &dups), 1);
    EXPECT_EQ(dups, 0);
    {
        std::lock_guard<std::mutex> hold(d.lock);
        ASSERT_EQ(d.queue.size(), 2u);
    }
    ASSERT_TRUE(pump_until(d, engine, nullptr, 4, [&] { return queue_settled(d); }, 120000));
    std::vector<std::string> paths;
    {
        std::lock_guard<std::mutex> hold(d.lock);
        for (Queue_Item* item : d.queue) {
            EXPECT_EQ(item->status, Item_Status::Completed) << item->error;
            paths.push_back(item->output_path);
        }
    }
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_NE(paths[0], paths[1]);
    EXPECT_EQ(_files_in(out_dir).size(), 2u);

    // Once finished, the same request may come again: it finds its file.
    Quick_Add_Result later = ytdlp_quick_add_url(d, cfg, nullptr, link);
    EXPECT_TRUE(later.added);
    ASSERT_TRUE(pump_until(d, engine, nullptr, 4, [&] { return queue_settled(d); }, 120000));
    Item_View v = item_view(d, later.item_id);
    EXPECT_EQ(v.status, Item_Status::Completed) << v.error;
    EXPECT_EQ(v.output_path, paths[0]);
}

// Two different links that yt-dlp names alike ("/one/v.mp4" and "/two/v.mp4" are both "v [v].mp4"):
// run at once they wrote one ".part" (one failed with "Unable to rename file", or the file mixed
// both); one after the other, the second "completed" with the first one's file. Each ends with its
// own bytes under a name of its own, and the same link again still finds its file.
TEST_P(Safety, DifferentLinksNamedAlikeKeepTheirOwnFiles) {
    struct Case {
        const char* name;
        int limit;  // downloads at once
    };
    const Case cases[] = {{"at_once", 4}, {"one_after_the_other", 1}};
    const std::string bodies[] = {std::string(384 << 10, '1'), std::string(320 << 10, '2')};
    const std::string paths[] = {"/one/v.mp4", "/two/v.mp4"};
    for (int i = 0; i < 2; ++i) {
        Http_Response r;
        r.content_type = "video/mp4";
        r.body = bodies[i];
        r.throttle_bytes_per_sec = 128 << 10;  // both are still downloading when the other starts
        http_server_add_route(server, paths[i], r);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int64_t ids[2];
        for (int i = 0; i < 2; ++i) ids[i] = add_item(d, cfg, url(paths[i]));
        ASSERT_TRUE(pump_until(d, engine, nullptr, c.limit, [&] { return queue_settled(d); }, 120000));
        Item_View v[2] = {item_view(d, ids[0]), item_view(d, ids[1])};
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(paths[i]);
            EXPECT_EQ(v[i].status, Item_Status::Completed) << v[i].error;
            EXPECT_TRUE(v[i].file_exists);
            EXPECT_FALSE(_log_has(v[i], "Already downloaded"));
            EXPECT_TRUE(file_text(v[i].output_path) == bodies[i]) << v[i].output_path << " holds other bytes";
        }
        // Whichever came second to its name says why its name differs.
        EXPECT_NE(_log_has(v[0], "is saved as"), _log_has(v[1], "is saved as"));
        std::vector<std::string> files = _files_in(out_dir);
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{"v [v] (2).mp4", "v [v].mp4"}));

        Item_View again = run(paths[0]);
        EXPECT_EQ(again.status, Item_Status::Completed) << again.error;
        EXPECT_EQ(again.output_path, v[0].output_path);
        EXPECT_TRUE(_log_has(again, "Already downloaded"));
        ytdlp_clear_done(d);
        media_remove_tree(out_dir);
    }
}

// The item's log tells what ran and what happened: the command line first (the cookie header's
// value masked, also where yt-dlp repeats it), the markers in words, yt-dlp's own lines as they
// came, and the figures as readable lines rather than one per record.
TEST_P(Safety, LogShowsTheCommandAndWhatYtdlpSaid) {
    cfg.options.extra_args = "--add-header 'Cookie: session=s3cr3t-value'";
    Item_View v = run("/sample.mp4", Best_1080p_MP4);
    ASSERT_EQ(v.status, Item_Status::Completed) << v.error;
    ASSERT_GE(v.log.size(), 6u);
    const std::string& command = v.log.front();
    EXPECT_EQ(command.rfind(build.path + " --ignore-config --newline ", 0), 0u) << command;
    EXPECT_NE(command.find("--add-header 'Cookie: ***'"), std::string::npos) << command;
    EXPECT_TRUE(command.ends_with(" -- " + url("/sample.mp4"))) << command;
    for (const std::string& line : v.log) {
        EXPECT_EQ(line.find("s3cr3t"), std::string::npos) << line;
        EXPECT_FALSE(line.starts_with("VN") || line.starts_with("[debug] ")) << line;
    }
    EXPECT_TRUE(_log_has(v, "Title: sample"));
    EXPECT_TRUE(_log_has(v, "File: " + v.output_path));
    EXPECT_TRUE(_log_has(v, "[generic] Extracting URL: " + url("/sample.mp4")));
    EXPECT_TRUE(_log_has(v, "[download] Destination: "));
    const auto progress = std::count_if(v.log.begin(), v.log.end(), [](const std::string& l) {
        return l.find(" % of ") != std::string::npos;
    });
    EXPECT_GE(progress, 1);
    EXPECT_TRUE(_log_has(v, "100.0 % of "));  // the last figures of the stream
    EXPECT_TRUE(v.progress_record.starts_with("VNPROG|")) << v.progress_record;

    // The same command, pasted into a shell, runs again (and finds the file there).
    std::string again;
    EXPECT_EQ(media_run(command + " 2>&1", &again), 0) << again;
    EXPECT_NE(again.find("has already been downloaded"), std::string::npos) << again;
}

// A feed of six pages was inspected entry by entry: seven requests (one per entry page on top of
// the feed), and a dead entry failed the whole preview. It is listed flat from the feed alone; an
// entry the list calls deleted cannot be chosen, a dead link that looks fine fails on its own, and
// the rest download.
TEST_P(Safety, ListsAreInspectedFlatAndADeadEntryFailsAlone) {
    const std::string base = url("");
    std::vector<std::pair<std::string, std::string>> six;
    for (int i = 1; i <= 6; ++i) {
        const std::string path = "/p" + std::to_string(i) + ".html";
        http_server_add_route(server, path, _page_with_video("Clip " + std::to_string(i)));
        six.emplace_back("Episode " + std::to_string(i), path);
    }
    http_server_add_route(server, "/feed.xml", _feed(base, six));
    http_server_add_route(server, "/dead.xml", _feed(base, {{"Episode 1", "/p1.html"},
                                                            {"[Deleted video]", "/gone1.html"},
                                                            {"Episode 3", "/gone2.html"},
                                                            {"Episode 4", "/p4.html"}}));

    // What the entry-by-entry inspection cost, for comparison: yt-dlp run as it used to be.
    const int before_old = http_server_request_count(server, "");
    media_run(media_shell_quote(build.path) + " --ignore-config --dump-single-json --no-playlist -- " +
              media_shell_quote(url("/feed.xml")) + " >/dev/null 2>&1");
    const int old_requests = http_server_request_count(server, "") - before_old;
    EXPECT_GE(old_requests, 7);

    const int before = http_server_request_count(server, "");
    ASSERT_EQ(inspect(url("/feed.xml")), Staging_State::Ready);
    const int requests = http_server_request_count(server, "") - before;
    EXPECT_EQ(requests, 1) << "entry by entry it took " << old_requests;
    RecordProperty("flat_requests", requests);
    RecordProperty("entry_by_entry_requests", old_requests);
    {
        std::lock_guard<std::mutex> hold(d.lock);
        ASSERT_TRUE(d.staging.is_playlist);
        ASSERT_EQ(d.staging.entries.size(), 6u);
        EXPECT_EQ(d.staging.entries[5].title, "Episode 6");
        EXPECT_EQ(d.staging.entries[5].url.rfind(url("/p6.html"), 0), 0u) << d.staging.entries[5].url;
    }

    ASSERT_EQ(inspect(url("/dead.xml")), Staging_State::Ready);
    {
        std::lock_guard<std::mutex> hold(d.lock);
        ASSERT_EQ(d.staging.entries.size(), 4u);
        EXPECT_EQ(d.staging.entries[1].availability, Entry_Availability::Deleted);
        EXPECT_EQ(d.staging.entries[2].availability, Entry_Availability::Available);
        EXPECT_EQ(d.console.back(), "[inspect] Playlist ready: A feed (4 entries, 1 unavailable)");
        for (Playlist_Entry& e : d.staging.entries) e.selected = ytdlp_entry_selectable(e);
    }
    ASSERT_EQ(ytdlp_enqueue_from_staging(d, cfg, nullptr), 3);
    ASSERT_TRUE(pump_until(d, engine, nullptr, 4, [&] { return queue_settled(d); }, 180000));
    std::vector<Item_Status> states;
    {
        std::lock_guard<std::mutex> hold(d.lock);
        for (Queue_Item* item : d.queue) states.push_back(item->status);
        ASSERT_EQ(states.size(), 3u);
        EXPECT_EQ(d.queue[1]->hint.key, "http_404") << d.queue[1]->error;
    }
    EXPECT_EQ(states, (std::vector<Item_Status>{Item_Status::Completed, Item_Status::Failed, Item_Status::Completed}));
    EXPECT_EQ(_files_in(out_dir).size(), 2u);
    EXPECT_EQ(http_server_request_count(server, "/gone1.html"), 0);
}

// Remove deletes the working files the item wrote (".part", ".ytdl", fragments, an unmerged
// stream) and nothing else: not files that were in the folder before, not a finished item's file,
// not what a run that found its file already there pointed at. Cancel keeps them, so that Retry
// resumes where it stopped (with a Range request).
class Partials : public Safety {
protected:
    void SetUp() override {
        Safety::SetUp();
        // Working files of someone else, and a plain file: they are there before any run.
        for (const char* name : {"keep.txt", "Other [x].mp4.part", "Other [x].f1.mp4", "Other [x].mp4.part-Frag1"})
            ASSERT_TRUE(platform_write_file(out_dir + "/" + name, "theirs"));
        before = _files_in(out_dir);
    }
    // Starts a throttled run and cancels it once `ready` holds for the folder's names.
    int64_t start_and_cancel(const std::string& path, Quality_Preset preset,
                             const std::function<bool(const std::vector<std::string>&)>& ready) {
        int64_t id = add_item(d, cfg, url(path), preset);
        const bool seen = pump_until(d, engine, nullptr, 4, [&] { return ready(_files_in(out_dir)); }, 120000);
        EXPECT_TRUE(seen) << testing::PrintToString(_files_in(out_dir));
        ytdlp_cancel(d, id);
        EXPECT_TRUE(pump_until(d, engine, nullptr, 4, [&] { return queue_settled(d); }, 60000));
        EXPECT_EQ(item_status(d, id), Item_Status::Cancelled);
        return id;
    }
    // Removes the item and waits for the sweeper; the folder must hold `want` exactly.
    void remove_and_expect(int64_t id, std::vector<std::string> want) {
        ytdlp_remove(d, id);
        _join_sweeper(d);
        std::sort(want.begin(), want.end());
        std::vector<std::string> now = _files_in(out_dir);
        std::sort(now.begin(), now.end());
        EXPECT_EQ(now, want);
    }
    std::vector<std::string> added_names() {
        std::vector<std::string> out;
        for (const std::string& name : _files_in(out_dir))
            if (std::find(before.begin(), before.end(), name) == before.end()) out.push_back(name);
        return out;
    }
    std::vector<std::string> before;
};

INSTANTIATE_TEST_SUITE_P(Builds, Partials, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& i) { return std::string(_builds()[i.param].name); });

bool _any_ends_with(const std::vector<std::string>& names, const std::string& suffix) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) {
        return n.size() >= suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0 &&
               n.rfind("Other", 0) != 0;
    });
}

TEST_P(Partials, CancelKeepsAndRemoveDeletesTheSingleFilePart) {
    ASSERT_TRUE(media_write_large_file(media_dir + "/slow.mp4", 4 << 20));
    http_server_set_throttle(server, 256 << 10);
    // Far enough in that the part holds bytes on disk, not only in yt-dlp's write buffer.
    const int64_t id = start_and_cancel("/slow.mp4", Best_1080p_MP4, [&](const std::vector<std::string>& names) {
        std::lock_guard<std::mutex> hold(d.lock);
        return _any_ends_with(names, ".mp4.part") && !d.queue.empty() && d.queue.back()->downloaded_bytes > (512 << 10);
    });
    ASSERT_TRUE(_any_ends_with(_files_in(out_dir), ".mp4.part")) << "Cancel keeps the part";

    ytdlp_retry(d, id);  // resumes from the part: its download asks for the rest only
    auto ranged = [&] {
        const std::vector<Http_Request_Record> reqs = http_server_requests(server);
        return std::any_of(reqs.begin(), reqs.end(), [](const Http_Request_Record& r) {
            const auto range = r.headers.find("range");
            return r.path == "/slow.mp4" && range != r.headers.end() && range->second.rfind("bytes=0-", 0) != 0;
        });
    };
    EXPECT_TRUE(pump_until(d, engine, nullptr, 4, ranged, 60000));
    ytdlp_cancel(d, id);
    ASSERT_TRUE(pump_until(d, engine, nullptr, 4, [&] { return queue_settled(d); }, 60000));
    remove_and_expect(id, before);
}

// Separate streams fetched in fragments: the fragments, the ".ytdl" state, the parts and a finished
// but unmerged stream ("X.f70.mp4") are the item's; Remove leaves the folder as it was.
TEST_P(Partials, RemoveDeletesFragmentsAndUnmergedStreams) {
    struct Case {
        const char* name;
        std::function<bool(const std::vector<std::string>&)> ready;
    };
    auto has = [](const std::vector<std::string>& names, const std::string& part) {
        return std::any_of(names.begin(), names.end(), [&](const std::string& n) {
            return n.rfind("Other", 0) != 0 && n.find(part) != std::string::npos;
        });
    };
    const Case cases[] = {
        {"in_a_fragment", [&](const std::vector<std::string>& n) { return has(n, ".part-Frag") && has(n, ".ytdl"); }},
        {"second_stream",
         [&](const std::vector<std::string>& n) { return _any_ends_with(n, ").f70.mp4") && has(n, "audio_1.mp4.part"); }},
    };
    http_server_set_throttle(server, 24 << 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t id = start_and_cancel("/hls/master.m3u8", Best_4K_Max, c.ready);
        EXPECT_TRUE(c.ready(_files_in(out_dir))) << "Cancel keeps them: " << testing::PrintToString(added_names());
        remove_and_expect(id, before);
    }
}

// A finished item's file stays on Remove, and so does everything a run that found its file already
// there pointed at (here a part someone left beside it).
TEST_P(Partials, RemoveKeepsFinishedFilesAndWhatWasThere) {
    Item_View done = run("/sample.mp4", Best_1080p_MP4);
    ASSERT_EQ(done.status, Item_Status::Completed) << done.error;
    const std::string name = done.output_path.substr(out_dir.size() + 1);
    remove_and_expect(done.id, [&] {
        std::vector<std::string> want = before;
        want.push_back(name);
        return want;
    }());
    ASSERT_TRUE(platform_write_file(done.output_path + ".part", "left by someone"));
    Item_View again = run("/sample.mp4", Best_1080p_MP4);
    ASSERT_EQ(again.status, Item_Status::Completed) << again.error;
    EXPECT_TRUE(_log_has(again, "Already downloaded"));
    std::vector<std::string> want = before;
    want.push_back(name);
    want.push_back(name + ".part");
    remove_and_expect(again.id, want);
}
