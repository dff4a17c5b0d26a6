// The Windows notifier under wine: every message is shown as a balloon or counted as dropped, never
// waited on; a stop right after the start, or with messages still queued, ends the thread.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "media_downloads.h"
#include "notify.h"
#include "platform_win.h"

namespace vantle {
namespace {

Notify_Message message(const std::string& title, const std::string& file) {
    Notify_Message m;
    m.summary = "Download complete";
    m.body = title;
    m.open_path = file;
    m.folder = platform_folder_part(file);
    return m;
}

TEST(NotifyWin, EveryMessageIsShownOrDroppedAndStopEndsTheThread) {
    Notifier* n = notify_start({});
    ASSERT_NE(n, nullptr);
    notify_send(n, message("Clip \xED\x95\x9C", "C:\\Videos\\clip.mp4"));
    notify_send(n, message("", ""));
    EXPECT_TRUE(test::wait_until([&] {
        const Notify_Counts c = notify_counts(n);
        return c.sent + c.dropped == 2;
    }));
    notify_stop(n);
    // Stopped at once, and stopped with work queued: both end.
    notify_stop(notify_start({}));
    Notifier* busy = notify_start({});
    for (int i = 0; i < 20; ++i) notify_send(busy, message(std::to_string(i), "C:\\v\\t.mp4"));
    notify_stop(busy);
    notify_send(nullptr, message("x", ""));
    notify_stop(nullptr);
}

}  // namespace
}  // namespace vantle
