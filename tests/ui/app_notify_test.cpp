// Desktop notifications from the queue through the real app_update, against the stand-in
// notification service on a private session bus: what completes or fails notifies with its
// title, the end of a run of several notifies once, the setting and the window's focus hold
// notifications back, a clicked action opens the file, and a missing bus is silent.
#include <gtest/gtest.h>

#include <mutex>

#include "app_fixture.h"
#include "notify_bus.h"

namespace vantle::test {
namespace {

struct Notify_Fixture {
    App_Fixture f;
    Notify_Bus bus;
    Notify_Fixture(Notify_Mode mode, int focused) {
        app_fixture_init(f);
        EXPECT_TRUE(notify_bus_start(bus));
        f.app->notify.bus_address = bus.address;
        f.app->notify.focused_override = focused;
        f.app->config.options.notify = mode;
    }
    ~Notify_Fixture() {
        app_notify_stop(*f.app);
        notify_bus_stop(bus);
    }
};

// An item the scheduler leaves alone (it is already running, with no child of ours).
int64_t add_running(App& app, const std::string& title) {
    std::lock_guard<std::mutex> hold(app.downloader.lock);
    Queue_Item* item = _make_queue_item_locked(app.downloader, app.config);
    item->title = title;
    item->url = "https://example.com/" + title;
    item->status = Item_Status::Downloading;
    app.downloader.queue.push_back(item);
    return item->id;
}

void end_item(App& app, int64_t id, Item_Status status, const std::string& path = "", const std::string& error = "") {
    std::lock_guard<std::mutex> hold(app.downloader.lock);
    for (Queue_Item* item : app.downloader.queue) {
        if (item->id != id) continue;
        item->status = status;
        item->output_path = path;
        item->error = error;
    }
}

bool wait_sent(App_Fixture& f, int64_t sent) {
    return app_frames_until(f, [&] { return notify_counts(f.app->notify.notifier).sent >= sent; });
}

std::vector<std::string> summaries(const Notify_Bus& bus) {
    std::vector<std::string> out;
    for (const Notify_Record& r : notify_bus_records(bus)) out.push_back(r.summary + ": " + r.body);
    return out;
}

TEST(AppNotify, CompletedAndFailedNotifyWithTheTitleAndARunOfSeveralEndsOnce) {
    Notify_Fixture nf(Notify_Mode::Always, 1);
    App_Fixture& f = nf.f;
    const std::string file = f.app->config.output_dir + "/Alpha [a1].mp4";
    const int64_t alpha = add_running(*f.app, "Alpha");
    // A real run: the scheduler starts the fake yt-dlp, which fails.
    app_add_item(*f.app, Item_Status::Queued);
    {
        std::lock_guard<std::mutex> hold(f.app->downloader.lock);
        f.app->downloader.queue.back()->title = "Beta";
        f.app->downloader.queue.back()->url = "https://example.com/beta";
    }
    app_frame(f);
    end_item(*f.app, alpha, Item_Status::Completed, file);
    ASSERT_TRUE(wait_sent(f, 3));
    app_frame(f, 5);
    std::vector<Notify_Record> r = notify_bus_records(nf.bus);
    ASSERT_EQ(r.size(), 3u);
    // The two items may end in either order; the run's notice comes after both.
    if (r[0].summary != "Download complete") std::swap(r[0], r[1]);
    EXPECT_EQ(r[0].summary, "Download complete");
    EXPECT_EQ(r[0].body, "Alpha");
    EXPECT_EQ(r[0].actions, (std::vector<std::string>{"default", "Open File", "open", "Open File", "folder",
                                                      "Open Folder"}));
    EXPECT_EQ(r[1].summary, "Download failed");
    EXPECT_EQ(r[1].body.rfind("Beta\n", 0), 0u) << r[1].body;
    EXPECT_NE(r[1].body.find("fake yt-dlp inspects nothing"), std::string::npos) << r[1].body;
    EXPECT_TRUE(r[1].actions.empty());
    EXPECT_EQ(r[2].summary, "All downloads finished");
    EXPECT_EQ(r[2].body, "1 completed, 1 failed");
    EXPECT_EQ(r[2].actions, (std::vector<std::string>{"default", "Open Folder", "folder", "Open Folder"}));

    // A run of one says it once, in the interface language, and the finished items stay quiet.
    f.app->config.language = Korean;
    const int64_t gamma = add_running(*f.app, "Gamma");
    app_frame(f);
    end_item(*f.app, gamma, Item_Status::Completed, f.app->config.output_dir + "/Gamma.mp4");
    ASSERT_TRUE(wait_sent(f, 4));
    app_frame(f, 5);
    EXPECT_EQ(summaries(nf.bus).size(), 4u);
    EXPECT_EQ(summaries(nf.bus).back(), "다운로드 완료: Gamma");
}

TEST(AppNotify, TheSettingAndAFocusedWindowHoldNotificationsBack) {
    struct Case {
        Notify_Mode mode;
        int focused;
    };
    for (const Case& c : {Case{Notify_Mode::Never, 0}, Case{Notify_Mode::Never, 1},
                          Case{Notify_Mode::When_Unfocused, 1}}) {
        SCOPED_TRACE(std::string(config_notify_name(c.mode)) + (c.focused ? " focused" : " unfocused"));
        Notify_Fixture nf(c.mode, c.focused);
        App_Fixture& f = nf.f;
        const int64_t held = add_running(*f.app, "Held");
        const int64_t held_too = add_running(*f.app, "Held too");
        app_frame(f);
        end_item(*f.app, held, Item_Status::Completed, f.app->config.output_dir + "/Held.mp4");
        end_item(*f.app, held_too, Item_Status::Failed, "", "ERROR: gone");
        app_frame(f, 3);
        // What comes once notifications are let through shows nothing was kept back and sent late.
        f.app->config.options.notify = Notify_Mode::When_Unfocused;
        f.app->notify.focused_override = 0;
        const int64_t shown = add_running(*f.app, "Shown");
        app_frame(f);
        end_item(*f.app, shown, Item_Status::Completed, f.app->config.output_dir + "/Shown.mp4");
        ASSERT_TRUE(wait_sent(f, 1));
        app_frame(f, 3);
        EXPECT_EQ(summaries(nf.bus), std::vector<std::string>{"Download complete: Shown"});
    }
}

TEST(AppNotify, AClickedActionOpensTheFileOrItsFolder) {
    Notify_Fixture nf(Notify_Mode::When_Unfocused, 0);
    App_Fixture& f = nf.f;
    const std::string opened = f.dir + "/opened.log";
    app_write_tool(f, "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened + "'\n");
    const std::string file = f.app->config.output_dir + "/Clip [c1].mp4";
    ASSERT_TRUE(platform_create_dirs(f.app->config.output_dir));
    ASSERT_TRUE(platform_write_file(file, "v"));  // only what is there is handed over
    const int64_t id = add_running(*f.app, "Clip");
    app_frame(f);
    end_item(*f.app, id, Item_Status::Completed, file);
    ASSERT_TRUE(wait_sent(f, 1));
    const unsigned shown = notify_bus_records(nf.bus).at(0).id;
    notify_bus_invoke(nf.bus, shown, "default");
    ASSERT_TRUE(wait_until([&] { return nonempty_lines(file_text(opened)).size() == 1; }));
    notify_bus_invoke(nf.bus, shown, "folder");
    ASSERT_TRUE(wait_until([&] { return nonempty_lines(file_text(opened)).size() == 2; }));
    EXPECT_EQ(nonempty_lines(file_text(opened)), (std::vector<std::string>{file, f.app->config.output_dir}));
}

TEST(AppNotify, RestoredItemsAndAMissingBusStaySilent) {
    Notify_Fixture nf(Notify_Mode::Always, 0);
    App_Fixture& f = nf.f;
    // Finished before the first frame: the queue as a start restores it.
    const int64_t restored = add_running(*f.app, "Restored");
    end_item(*f.app, restored, Item_Status::Completed, f.app->config.output_dir + "/Restored.mp4");
    app_frame(f, 3);
    const int64_t fresh = add_running(*f.app, "Fresh");
    app_frame(f);
    end_item(*f.app, fresh, Item_Status::Completed, f.app->config.output_dir + "/Fresh.mp4");
    ASSERT_TRUE(wait_sent(f, 1));
    EXPECT_EQ(summaries(nf.bus), std::vector<std::string>{"Download complete: Fresh"});

    // No session bus at all: the notification is dropped and nothing else happens.
    App_Fixture lone;
    app_fixture_init(lone);
    lone.app->notify.bus_address = "unix:path=" + lone.dir + "/no-bus";
    lone.app->notify.focused_override = 0;
    const int64_t id = add_running(*lone.app, "Alone");
    app_frame(lone);
    end_item(*lone.app, id, Item_Status::Completed, lone.app->config.output_dir + "/Alone.mp4");
    ASSERT_TRUE(app_frames_until(lone, [&] { return notify_counts(lone.app->notify.notifier).dropped == 1; }));
    EXPECT_EQ(notify_counts(lone.app->notify.notifier).sent, 0);
    EXPECT_TRUE(lone.app->notice.empty()) << lone.app->notice;
    app_notify_stop(*lone.app);
}

}  // namespace
}  // namespace vantle::test
