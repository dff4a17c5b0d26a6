// Several links at once through the real app_update: paste, clipboard watch, drops and link files
// ask once ("Add 3 links?"), then queue every link with the current preset; one link keeps the
// old paths (inspection), and a file without links says so. Link files are read off the frame and
// refused over 4 MB.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <mutex>

#include "app_fixture.h"
#include "links.h"
#include "platform_win.h"

namespace vantle::test {
namespace {

const char* const a = "https://vimeo.com/76979871";
const char* const b = "https://www.youtube.com/watch?v=aqz-KE-bpKQ";
const char* const c = "https://soundcloud.com/artist/track";

struct Queued {
    std::string url;
    Quality_Preset preset;
};

std::vector<Queued> queued(App& app) {
    std::lock_guard<std::mutex> hold(app.downloader.lock);
    std::vector<Queued> out;
    for (const Queue_Item* item : app.downloader.queue) out.push_back({item->url, item->preset});
    return out;
}

// Drops a file and runs frames until its reading shows: links waiting, or a notice.
bool drop_file(App_Fixture& f, const std::string& path) {
    const int64_t notice_before = f.app->notice_time;
    app_handle_drop_file(*f.app, path);
    EXPECT_TRUE(f.app->pending_links.empty()) << "read on the UI thread";
    return app_frames_until(f, [&] { return !f.app->pending_links.empty() || f.app->notice_time != notice_before; });
}

std::string three_links() { return std::string(a) + "\n" + b + "  " + c + "\n"; }

// The modal shows in the frame after it is asked for; the next frame has its items.
void show_modal(App_Fixture& f) { app_frame(f, 2); }

TEST(MultiLink, PasteAsksOnceThenQueuesEachWithTheCurrentPreset) {
    App_Fixture f;
    app_fixture_init(f);
    f.app->config.default_preset = Audio_Opus;
    f.h.clipboard = three_links();
    app_frame(f);
    ASSERT_TRUE(app_click(f, "##UrlPasteBtn"));
    show_modal(f);
    EXPECT_NE(harness_find_text(f.h, "Add 3 links?"), nullptr);
    EXPECT_TRUE(queued(*f.app).empty());
    EXPECT_EQ(app_staging_state(*f.app), Staging_State::Idle);  // nothing inspected
    ASSERT_TRUE(app_click(f, "##AddLinksConfirm"));
    const std::vector<Queued> q = queued(*f.app);
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[0].url, a);
    EXPECT_EQ(q[1].url, b);
    EXPECT_EQ(q[2].url, c);
    for (const Queued& item : q) EXPECT_EQ(item.preset, Audio_Opus);
    EXPECT_TRUE(f.app->pending_links.empty());
    EXPECT_EQ(f.app->notice, "Added 3 item(s) to queue");
}

TEST(MultiLink, CancelAndEscapeQueueNothing) {
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "escape" : "cancel button");
        App_Fixture f;
        app_fixture_init(f);
        f.h.clipboard = three_links();
        app_frame(f);
        app_paste_from_clipboard(*f.app);
        show_modal(f);
        if (escape) {
            harness_key(f.h, SDL_SCANCODE_ESCAPE, true);
            app_frame(f);
            harness_key(f.h, SDL_SCANCODE_ESCAPE, false);
            app_frame(f);
        } else {
            ASSERT_TRUE(app_click(f, "##AddLinksCancel"));
        }
        EXPECT_TRUE(f.app->pending_links.empty());
        EXPECT_TRUE(queued(*f.app).empty());
    }
}

TEST(MultiLink, ShortcutsAndClipboardWatchAskToo) {
    {
        App_Fixture f;
        app_fixture_init(f);
        f.h.clipboard = three_links();
        app_frame(f);
        for (bool shift : {false, true}) {
            harness_mods(f.h, true, shift);
            harness_key(f.h, SDL_SCANCODE_V, true);
            app_frame(f);
            harness_key(f.h, SDL_SCANCODE_V, false);
            harness_mods(f.h, false, false);
            app_frame(f);
            EXPECT_EQ(f.app->pending_links.size(), 3u) << (shift ? "Ctrl+Shift+V" : "Ctrl+V");
            app_cancel_pending_links(*f.app);
            app_frame(f);
        }
    }
    {
        App_Fixture f;
        app_fixture_init(f);
        f.app->config.clipboard_watch = true;
        app_frame(f);
        const int64_t g0 = app_inspect_generation(*f.app);
        f.h.clipboard = three_links();
        f.app->clip_last_poll = app_now_ns() - app_clipboard_poll_ns;
        app_frame(f);
        EXPECT_EQ(f.app->pending_links.size(), 3u);
        EXPECT_EQ(app_inspect_generation(*f.app), g0);  // no inspection of the first link
    }
}

TEST(Drop, TextAndFiles) {
    App_Fixture f;
    app_fixture_init(f);
    app_frame(f);
    // One dragged link: inspected like a typed one.
    app_handle_drop_text(*f.app, std::string("  ") + a + "\n");
    EXPECT_EQ(app_staging_url(*f.app), a);
    EXPECT_TRUE(f.app->pending_links.empty());
    // Text with several: the confirmation.
    app_handle_drop_text(*f.app, three_links());
    EXPECT_EQ(f.app->pending_links.size(), 3u);
    app_cancel_pending_links(*f.app);
    app_handle_drop_text(*f.app, "no links in here");
    EXPECT_EQ(f.app->notice, "The dropped text holds no link");

    const std::string txt = platform_join(f.dir, "links.txt");
    ASSERT_TRUE(platform_write_file(txt, std::string("# saved\n\n") + a + "\n" + b + "\n"));
    ASSERT_TRUE(drop_file(f, txt));
    EXPECT_EQ(f.app->pending_links, (std::vector<std::string>{a, b}));
    app_confirm_pending_links(*f.app);
    EXPECT_EQ(queued(*f.app).size(), 2u);

    const std::string csv = platform_join(f.dir, "export.CSV");
    ASSERT_TRUE(platform_write_file(csv, std::string("name,link\nx,") + c + "\n"));
    ASSERT_TRUE(drop_file(f, csv));
    EXPECT_EQ(f.app->pending_links, (std::vector<std::string>{c}));
    app_cancel_pending_links(*f.app);

    const std::string empty = platform_join(f.dir, "notes.txt");
    ASSERT_TRUE(platform_write_file(empty, "# nothing\n\njust words\n"));
    ASSERT_TRUE(drop_file(f, empty));
    EXPECT_TRUE(f.app->pending_links.empty());
    EXPECT_EQ(f.app->notice, "No links found in notes.txt");

    ASSERT_TRUE(drop_file(f, platform_join(f.dir, "missing.txt")));
    EXPECT_EQ(f.app->notice, "Could not read missing.txt");
    app_handle_drop_file(*f.app, platform_join(f.dir, "movie.mp4"));
    EXPECT_EQ(f.app->notice, "Only links and .txt or .csv link files can be dropped here");
}

TEST(ImportLinks, ALinkFileIsReadOffTheFrameAndHeldToFourMegabytes) {
    App_Fixture f;
    app_fixture_init(f);
    app_frame(f);
    // Links up to the limit are read; one byte over, the file is refused unread.
    const std::string line = std::string(a) + "\n";
    std::string at_limit = line;
    at_limit.resize(links_max_file_bytes, '#');
    at_limit[links_max_file_bytes - 1] = '\n';
    const std::string fits = platform_join(f.dir, "fits.txt");
    ASSERT_TRUE(platform_write_file(fits, at_limit));
    ASSERT_TRUE(drop_file(f, fits));
    EXPECT_EQ(f.app->pending_links, (std::vector<std::string>{a}));
    app_cancel_pending_links(*f.app);
    const std::string big = platform_join(f.dir, "big.txt");
    ASSERT_TRUE(platform_write_file(big, at_limit + "x"));
    ASSERT_TRUE(drop_file(f, big));
    EXPECT_TRUE(f.app->pending_links.empty());
    EXPECT_EQ(f.app->notice, "big.txt is too large for a link file (over 4 MB)");
    EXPECT_EQ(f.app->notice_kind, Notice_Kind::Error);

    // A pipe named like a link file is never waited on, so the frames and the quit go on.
    const std::string pipe = platform_join(f.dir, "pipe.txt");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    ASSERT_TRUE(drop_file(f, pipe));
    EXPECT_EQ(f.app->notice, "Could not read pipe.txt");
    // A folder named like one is not read either.
    const std::string folder = platform_join(f.dir, "folder.csv");
    ASSERT_TRUE(platform_create_dirs(folder));
    ASSERT_TRUE(drop_file(f, folder));
    EXPECT_EQ(f.app->notice, "Could not read folder.csv");
}

TEST(ImportLinks, ButtonOpensTheChooserInFileModeAndImportsItsAnswer) {
    App_Fixture f;
    app_fixture_init(f);
    const std::string list = platform_join(f.dir, "picked.txt");
    ASSERT_TRUE(platform_write_file(list, std::string(a) + "\n" + b + "\n"));
    const std::string args_log = platform_join(f.dir, "zenity_args");
    app_write_tool(f, "zenity", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + args_log + "'\necho '" + list + "'\n");
    app_frame(f);
    ASSERT_TRUE(app_click(f, "##UrlImportBtn"));
    ASSERT_TRUE(app_frames_until(f, [&] { return !f.app->pending_links.empty(); }));
    EXPECT_EQ(f.app->pending_links, (std::vector<std::string>{a, b}));
    std::string args;
    ASSERT_TRUE(platform_read_file(args_log, args));
    EXPECT_EQ(args.find("--directory"), std::string::npos);
    EXPECT_NE(args.find("--file-filter=*.txt *.csv"), std::string::npos);
}

}  // namespace
}  // namespace vantle::test
