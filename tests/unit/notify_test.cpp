// The notifier against a stand-in notification service on a private session bus: what a Notify
// call carries with and without actions and markup, clicked actions, and silence without a bus
// or a service.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "media_downloads.h"
#include "notify.h"
#include "notify_bus.h"

namespace vantle {
namespace {

using test::Notify_Bus;
using test::Notify_Record;

// The handler appends under the lock. The tests read the list without it, but only after
// notify_stop has returned, when no more clicks are delivered.
struct Recorded_Actions {
    std::mutex lock;
    std::vector<Notify_Action> actions;
};

// Starts a notifier on the given bus address. The handler keeps the bare pointer, so the recorder
// has to live until notify_stop. Without a recorder, on_action stays unset.
Notifier* start_on(const std::string& address, Recorded_Actions* seen = nullptr) {
    Notify_Setup setup;
    setup.bus_address = address;
    if (seen)
        setup.on_action = [seen](const Notify_Action& a) {
            std::lock_guard<std::mutex> hold(seen->lock);
            seen->actions.push_back(a);
        };
    return notify_start(setup);
}

// The title goes into both the body and the file path, so a recorded click can be traced to its
// message: "first" gives "/media/v/first.mp4".
Notify_Message done_message(const std::string& title) {
    Notify_Message m;
    m.summary = "Download complete";
    m.body = title;
    m.open_path = "/media/v/" + title + ".mp4";
    m.folder = "/media/v";
    m.open_label = "Open File";
    m.folder_label = "Open Folder";
    return m;
}

// Both numbers come from one snapshot and must match exactly. A count that overshoots never
// matches, so a message counted twice ends in a failed wait.
bool wait_counts(Notifier* n, int64_t sent, int64_t dropped) {
    return test::wait_until([&] {
        const Notify_Counts c = notify_counts(n);
        return c.sent == sent && c.dropped == dropped;
    });
}

TEST(Notify, CarriesTheTitleAndActionsOnlyWhereTheServiceHasThem) {
    struct Case {
        bool actions, markup;
        const char* title;
        std::vector<std::string> want_actions;
        const char* want_body;
    };
    // Actions travel as a flat list of key and label pairs, and a click on the notification itself
    // ("default") carries the same label as "open". Without action support the list stays empty,
    // although the message has paths and labels. The body is escaped only for a service that reads
    // markup; elsewhere the user would see "&amp;" as text.
    const std::vector<Case> cases = {
        {true, false, "Clip & <b>Song</b>",
         {"default", "Open File", "open", "Open File", "folder", "Open Folder"}, "Clip & <b>Song</b>"},
        {false, false, "Plain", {}, "Plain"},
        {true, true, "Clip & <b>Song</b>",
         {"default", "Open File", "open", "Open File", "folder", "Open Folder"}, "Clip &amp; &lt;b&gt;Song&lt;/b&gt;"},
    };
    for (const Case& c : cases) {
        // One side of the first plus has to be a std::string, since two C strings cannot be added.
        SCOPED_TRACE(c.title + std::string(c.actions ? " actions" : "") + (c.markup ? " markup" : ""));
        Notify_Bus bus;
        ASSERT_TRUE(test::notify_bus_start(bus, true, c.actions, c.markup));
        Notifier* n = start_on(bus.address);
        notify_send(n, done_message(c.title));
        ASSERT_TRUE(test::notify_bus_wait_records(bus, 1));
        // The record is seen on the service's side, while the sent count belongs to the notifier,
        // so it gets a wait of its own.
        EXPECT_TRUE(wait_counts(n, 1, 0));
        const Notify_Record r = test::notify_bus_records(bus).at(0);
        EXPECT_EQ(r.app, "Vantle");
        EXPECT_EQ(r.icon, "vantle");
        EXPECT_EQ(r.desktop_entry, "vantle");
        EXPECT_EQ(r.summary, "Download complete");
        EXPECT_EQ(r.body, c.want_body);
        EXPECT_EQ(r.actions, c.want_actions);
        notify_stop(n);
        test::notify_bus_stop(bus);
    }
}

TEST(Notify, AFolderOnlyMessageOffersTheFolderAndAFailureNone) {
    Notify_Bus bus;
    ASSERT_TRUE(test::notify_bus_start(bus));
    Notifier* n = start_on(bus.address);
    // With no open_path the folder takes over the default click, so its label appears twice: once
    // under "default" and once under "folder".
    Notify_Message folder_only;
    folder_only.summary = "All downloads finished";
    folder_only.folder = "/media/v";
    folder_only.folder_label = "Open Folder";
    notify_send(n, folder_only);
    // This message has neither a path nor a folder, so there is nothing to click and no action is
    // offered. The line break in its body must survive.
    Notify_Message failed;
    failed.summary = "Download failed";
    failed.body = "Title\nHTTP Error 404";
    notify_send(n, failed);
    ASSERT_TRUE(test::notify_bus_wait_records(bus, 2));
    const std::vector<Notify_Record> r = test::notify_bus_records(bus);
    EXPECT_EQ(r[0].actions, (std::vector<std::string>{"default", "Open Folder", "folder", "Open Folder"}));
    EXPECT_TRUE(r[1].actions.empty());
    EXPECT_EQ(r[1].body, "Title\nHTTP Error 404");
    notify_stop(n);
    test::notify_bus_stop(bus);
}

TEST(Notify, ClickedActionsOfOurNotificationsReachTheHandler) {
    Notify_Bus bus;
    ASSERT_TRUE(test::notify_bus_start(bus));
    Recorded_Actions seen;
    Notifier* n = start_on(bus.address, &seen);
    notify_send(n, done_message("first"));
    notify_send(n, done_message("second"));
    ASSERT_TRUE(test::notify_bus_wait_records(bus, 2));
    // The clicks below name ids that the service handed out. Both sends have to be finished first,
    // so that the notifier can match those ids to its messages.
    ASSERT_TRUE(wait_counts(n, 2, 0));
    const std::vector<Notify_Record> r = test::notify_bus_records(bus);
    // An id the service never gave us and a key we never offered are ignored.
    test::notify_bus_invoke(bus, 999, "default");
    test::notify_bus_invoke(bus, r[0].id, "delete");
    test::notify_bus_invoke(bus, r[0].id, "default");
    test::notify_bus_invoke(bus, r[1].id, "folder");
    test::notify_bus_invoke(bus, r[1].id, "open");
    // Five clicks go out and three may count. The two that must be ignored are sent first, so they
    // come before the valid ones and would show up in the list checked below.
    ASSERT_TRUE(test::wait_until([&] { return notify_counts(n).actions == 3; }));
    notify_stop(n);
    ASSERT_EQ(seen.actions.size(), 3u);
    // The order of the clicks is kept. "default" on the first message gives its file, "folder" on
    // the second gives the folder with the flag set, and "open" gives the second file.
    EXPECT_EQ(seen.actions[0].path, "/media/v/first.mp4");
    EXPECT_FALSE(seen.actions[0].folder);
    EXPECT_EQ(seen.actions[1].path, "/media/v");
    EXPECT_TRUE(seen.actions[1].folder);
    EXPECT_EQ(seen.actions[2].path, "/media/v/second.mp4");
    test::notify_bus_stop(bus);
}

TEST(Notify, WithoutABusOrAServiceMessagesAreDroppedQuietly) {
    Notify_Bus no_service;
    // With false as the second argument the bus runs, but nobody on it answers notification calls.
    ASSERT_TRUE(test::notify_bus_start(no_service, false));
    const std::vector<std::string> addresses = {
        "unix:path=/nonexistent/vantle-test-bus",  // no bus at all
        no_service.address,                        // a bus nobody serves notifications on
        "not an address",
    };
    for (const std::string& address : addresses) {
        SCOPED_TRACE(address);
        Recorded_Actions seen;
        Notifier* n = start_on(address, &seen);
        for (int i = 0; i < 3; ++i) notify_send(n, done_message("t" + std::to_string(i)));
        // Each of the three messages must be counted as dropped. The wait also shows that a send
        // to a dead address comes to an end instead of hanging.
        EXPECT_TRUE(wait_counts(n, 0, 3));
        notify_stop(n);
        EXPECT_TRUE(seen.actions.empty());
    }
    test::notify_bus_stop(no_service);
    // No notifier at all (it could not start): nothing happens either.
    notify_send(nullptr, done_message("ignored"));
    EXPECT_EQ(notify_counts(nullptr).sent, 0);
    notify_stop(nullptr);
}

TEST(Notify, AServiceThatAppearsLaterIsReachedByTheNextMessage) {
    Notify_Bus bus;
    ASSERT_TRUE(test::notify_bus_start(bus, false));
    Notifier* n = start_on(bus.address);
    notify_send(n, done_message("early"));
    // The first message must be given up before the service appears. Otherwise it could still be
    // delivered, and record 0 would be "early".
    ASSERT_TRUE(wait_counts(n, 0, 1));
    ASSERT_TRUE(test::notify_bus_serve(bus));
    notify_send(n, done_message("late"));
    ASSERT_TRUE(test::notify_bus_wait_records(bus, 1));
    EXPECT_EQ(test::notify_bus_records(bus).at(0).body, "late");
    // One sent and one dropped: the early message is not tried again once a service is there.
    EXPECT_TRUE(wait_counts(n, 1, 1));
    notify_stop(n);
    test::notify_bus_stop(bus);
}

TEST(NotifyText, IsWellFormedWithoutControlsAndCutAtACharacter) {
    struct Case {
        std::string in;
        size_t max;
        bool markup;
        std::string want;
    };
    // Tab, carriage return and other control characters vanish, while a line break stays. Each
    // byte that is not valid UTF-8 becomes one replacement character, so the three surrogate bytes
    // give three. The limit counts bytes of the result: two syllables take 6 of 7 bytes and a
    // third would need 9; "a" plus "&amp;" needs 6, so a limit of 4 leaves "a". The literal after
    // \x7f is split because the d would otherwise be read as a further hex digit.
    const std::vector<Case> cases = {
        {"plain", 100, false, "plain"},
        {"a\tb\rc\x01\x7f" "d\ne", 100, false, "abcd\ne"},
        {"bad \xff\xfe byte", 100, false, "bad \xEF\xBF\xBD\xEF\xBF\xBD byte"},
        {"\xed\xa0\x80", 100, false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate is not UTF-8
        {"한국어", 7, false, "한국"},                                          // 3 bytes a syllable
        {"a&b<c>", 100, true, "a&amp;b&lt;c&gt;"},
        {"a&b", 4, true, "a"},  // an entity is never cut
        {"a&b", 100, false, "a&b"},
        {"", 10, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(notify_clean_text(c.in, c.max, c.markup), c.want);
    }
}

}  // namespace
}  // namespace vantle
