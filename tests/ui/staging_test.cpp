// The staging card through the headless harness, over the real preview record: the three faces,
// heights, Load Full Playlist, the playlist filter, clip trim, Add and the card's own fields.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "panels_fixture.h"
#include "ui_staging.h"

namespace vantle::test {
namespace {

// Draws nothing but the staging card, at a fixed width, over the app that Panels sets up. A test
// publishes a preview with ready(), runs frames or clicks, then reads the result through
// staging(). Both helpers take the downloader lock themselves, so neither may be called while the
// test holds it.
struct Staging_Panels : Panels {
    float W = 1100;
    explicit Staging_Panels(bool real_fonts = false) : Panels(real_fonts) {
        // The lambda captures this, so a copied fixture would still draw the original object's
        // card.
        body = [this] { render_staging_card(app(), W, 1.0f); };
    }
    // Publishes a Ready preview as a new inspection would.
    void ready(const std::function<void(Staging&)>& fill) {
        // The lock is held until fill has returned, so fill must not call staging() or lock the
        // downloader again: std::mutex is not recursive.
        std::lock_guard<std::mutex> hold(app().downloader.lock);
        Downloader& d = app().downloader;
        _free_staging_locked(d.staging);
        // The card resets its own fields for a new preview even when the address is the same, and
        // ready() uses the same address by default, so the generation has to move on each call.
        d.inspect_generation += 1;
        d.staging.state = Staging_State::Ready;
        d.staging.url = "http://127.0.0.1:1/watch?v=abcdefghijk";
        d.staging.title = "A title";
        d.staging.channel = "A channel";
        d.staging.duration = 95;
        // Runs last so that a test can override any default above, such as the url or the
        // duration.
        fill(d.staging);
    }
    // Returns a snapshot, so expectations can run without holding the lock. Only the fields
    // assigned here are filled; the rest, such as title and url, keep their defaults. A test that
    // needs another field must add it here first.
    Staging staging() {
        std::lock_guard<std::mutex> hold(app().downloader.lock);
        Staging copy;
        copy.state = app().downloader.staging.state;
        copy.entries = app().downloader.staging.entries;
        copy.selected_format = app().downloader.staging.selected_format;
        copy.embed_subtitles = app().downloader.staging.embed_subtitles;
        std::memcpy(copy.trim_from, app().downloader.staging.trim_from, sizeof copy.trim_from);
        std::memcpy(copy.trim_to, app().downloader.staging.trim_to, sizeof copy.trim_to);
        return copy;
    }
};

Format_Row format(const char* id, const char* ext, const char* res) {
    Format_Row r;
    r.format_id = id;
    r.ext = ext;
    r.resolution = res;
    r.vcodec = "avc1";
    r.filesize = 1 << 20;
    return r;
}

// Ids count from 0 and titles from 1, so entries[1] is "id1" with the title "Entry 2" and lasts 61
// seconds. Entries are appended, so a second call on the same preview would repeat the ids.
void add_entries(Staging& st, int n, bool selected) {
    for (int i = 0; i < n; ++i) {
        Playlist_Entry e;
        e.id = "id" + std::to_string(i);
        e.title = "Entry " + std::to_string(i + 1);
        e.url = "http://127.0.0.1:1/watch?v=" + e.id;
        e.channel = "Chan";
        e.duration = 60 + i;
        e.selected = selected;
        st.entries.push_back(e);
    }
    st.is_playlist = true;
}

TEST(StagingCard, IdleTakesNoSpaceAndResetsTheCardFields) {
    Staging_Panels p;
    // The fields are filled by hand while no preview was ever published, so drawing the idle card
    // is the only thing that can clear them.
    p.app().trim_enabled = true;
    std::snprintf(p.app().trim_from, sizeof p.app().trim_from, "0:10");
    std::snprintf(p.app().playlist_filter, sizeof p.app().playlist_filter, "abc");
    p.frame(2);
    EXPECT_EQ(p.item("##StagingReadyCard"), nullptr);
    EXPECT_FALSE(p.app().trim_enabled);
    EXPECT_EQ(p.app().trim_from[0], 0);
    EXPECT_EQ(p.app().playlist_filter[0], 0);
}

TEST(StagingCard, ReadyCardHeights) {
    struct Case {
        const char* name;
        std::function<void(Staging&)> fill;
        float height;
    };
    // Every height is written as the plain card's 194 plus what the case adds. Three formats give
    // 315, while twenty give only 378, because the list stops growing and scrolls. The refused
    // clip starts at 2:00, which is 120 s and past the 95 s that ready() sets, so a message adds
    // 24.
    const Case cases[] = {
        {"single_video", [](Staging& st) { st.preset = Best_1080p_MP4; }, 194},
        {"custom_with_three_formats",
         [](Staging& st) {
             st.preset = Custom_Format;
             for (int i = 0; i < 3; ++i) st.formats.push_back(format("22", "mp4", "1280x720"));
         },
         194 + 8 + 113},
        {"custom_with_twenty_formats_scrolls",
         [](Staging& st) {
             st.preset = Custom_Format;
             for (int i = 0; i < 20; ++i) st.formats.push_back(format("22", "mp4", "1280x720"));
         },
         194 + 8 + 176},
        {"playlist_of_ten", [](Staging& st) { add_entries(st, 10, true); }, 194 + 8 + 178},
        {"playlist_of_one", [](Staging& st) { add_entries(st, 1, true); }, 194 + 8 + 96},
        {"refused_clip_with_its_message",
         [](Staging& st) { std::snprintf(st.trim_from, sizeof st.trim_from, "2:00"); }, 194 + 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture for each case keeps one case's fields and layout out of the next.
        Staging_Panels p;
        p.ready(c.fill);
        p.frame(2);
        ASSERT_NE(p.item("##StagingReadyCard"), nullptr);
        EXPECT_FLOAT_EQ(p.item("##StagingReadyCard")->size().y, c.height);
    }
}

TEST(StagingCard, InspectingAndErrorFaces) {
    Staging_Panels p;
    {
        // The block ends the lock before the frames run and before staging() takes it again below.
        // The state is written by hand, so no yt-dlp run is behind this inspection.
        std::lock_guard<std::mutex> hold(p.app().downloader.lock);
        p.app().downloader.staging.state = Staging_State::Inspecting;
        p.app().downloader.staging.url = "http://127.0.0.1:1/watch?v=x";
    }
    p.frame(2);
    ASSERT_NE(p.item("##StagingInspecting"), nullptr);
    EXPECT_FLOAT_EQ(p.item("##StagingInspecting")->size().y, 146.0f);
    EXPECT_TRUE(p.has_text(p.text(Staging_Inspecting_Title)));
    // Cancel must bring the preview back to Idle, which also clears the way for the failed state
    // set next.
    ASSERT_TRUE(p.click("##CancelInspect"));
    EXPECT_EQ(p.staging().state, Staging_State::Idle);

    {
        std::lock_guard<std::mutex> hold(p.app().downloader.lock);
        p.app().downloader.staging.state = Staging_State::Failed;
        p.app().downloader.staging.url = "http://127.0.0.1:1/watch?v=x";
        p.app().downloader.staging.error = "ERROR: Unsupported URL";
    }
    p.frame(2);
    EXPECT_FLOAT_EQ(p.item("##StagingError")->size().y, 104.0f);
    EXPECT_TRUE(p.has_part("Unsupported URL"));
    ASSERT_TRUE(p.click("##StagingRetryBtn"));
    // Retry inspects the address kept in the failed preview again, as a single video. The run is
    // waited for because it does not have to be there when the click returns.
    EXPECT_TRUE(app_wait_ytdlp_runs_with(p.f, "http://127.0.0.1:1/watch?v=x", 1));
    EXPECT_TRUE(app_wait_ytdlp_runs_with(p.f, "--no-playlist", 1));
}

TEST(StagingCard, LoadFullPlaylistReinspectsTheWholeList) {
    Staging_Panels p;
    p.ready([](Staging& st) {
        // The address names both a video and a list, and the hint is what makes the card offer the
        // button. The second fixture below turns the hint off and expects no button.
        st.url = "http://127.0.0.1:1/watch?v=abcdefghijk&list=PL123";
        st.playlist_hint = true;
    });
    p.frame(2);
    ASSERT_NE(p.item("##LoadFullPlaylistBtn"), nullptr);
    const int64_t before = app_inspect_generation(p.app());
    ASSERT_TRUE(p.click("##LoadFullPlaylistBtn"));
    // A higher generation shows that a new inspection replaced the old preview.
    EXPECT_GT(app_inspect_generation(p.app()), before);
    EXPECT_TRUE(app_wait_ytdlp_runs_with(p.f, "--flat-playlist", 1));
    // Checked after the wait above, when the run is known to have started; earlier, a count of
    // zero would prove nothing.
    EXPECT_EQ(app_ytdlp_runs_with(p.f, "--no-playlist"), 0);

    Staging_Panels q;
    q.ready([](Staging& st) { st.playlist_hint = false; });
    q.frame(2);
    EXPECT_EQ(q.item("##LoadFullPlaylistBtn"), nullptr);
}

TEST(StagingCard, PlaylistFilterKeepsPositions) {
    Staging_Panels p;
    p.ready([](Staging& st) {
        add_entries(st, 6, true);
        st.entries[1].title = "The ABC song";
        st.entries[4].channel = "xabcx";
    });
    p.frame();  // the card takes the new preview (and empties its filter) first
    // The filter ignores outer spaces and letter case and looks at both title and channel: "  abc
    // " finds "The ABC song" in entry 1 and "xabcx" in entry 4.
    std::snprintf(p.app().playlist_filter, sizeof p.app().playlist_filter, "  abc ");
    p.frame(2);
    EXPECT_EQ(harness_items(p.f.h, "##PlChk").size(), 2u);
    // Rows keep their number from the full list, so entries 1 and 4 show as #02 and #05, not #01
    // and #02.
    EXPECT_TRUE(p.has_part("#02"));
    EXPECT_TRUE(p.has_part("#05"));
    EXPECT_FALSE(p.has_part("#01"));
    // The count still covers all six selected entries, hidden ones included. Only the first ten
    // bytes of the text are compared.
    EXPECT_TRUE(p.has_part(panels_fmt(p.text(Playlist_Selected_Fmt), 6).substr(0, 10)));

    // Unticking the first shown entry writes into entry 1 (position 2), not entry 0.
    p.click_at(harness_items(p.f.h, "##PlChk")[0]->center());
    EXPECT_FALSE(p.staging().entries[1].selected);
    EXPECT_TRUE(p.staging().entries[0].selected);

    // Select None and Select All act on the whole list even while the filter hides four of the six
    // entries, so the loops check every entry.
    ASSERT_TRUE(p.click("##PlSelectNone"));
    for (const Playlist_Entry& e : p.staging().entries) EXPECT_FALSE(e.selected);
    // The button's state is decided while drawing, so a frame must pass before the empty selection
    // shows in it.
    p.frame();
    ASSERT_NE(p.item("##StagingAddToQueue"), nullptr);
    EXPECT_FALSE(p.item("##StagingAddToQueue")->enabled);
    EXPECT_TRUE(p.has_part(panels_fmt(p.text(Btn_Add_Selected_Fmt), 0)));
    ASSERT_TRUE(p.click("##PlSelectAll"));
    for (const Playlist_Entry& e : p.staging().entries) EXPECT_TRUE(e.selected);
}

// Entries the list says cannot be downloaded: the reason in place of the duration (yt-dlp's own
// words on hover), a box that does not tick, and Select All passing them over. An entry that needs
// a signed-in browser only carries a note and stays selectable.
TEST(StagingCard, UnavailableEntriesShowTheirReasonAndCannotBeChosen) {
    Staging_Panels p(true);  // Hangul needs the real fonts
    for (App_Language lang : {English, Korean}) {
        SCOPED_TRACE(lang);
        p.app().config.language = lang;
        // The same app serves both languages, so the preview is published anew to undo the
        // selection left by the first round.
        p.ready([](Staging& st) {
            add_entries(st, 4, false);
            st.entries[1].title = "[Deleted video]";
            st.entries[1].availability = Entry_Availability::Deleted;
            st.entries[2].title.clear();
            st.entries[2].availability = Entry_Availability::Unavailable;
            st.entries[2].reason = "[generic] ep3: Unable to download webpage: HTTP Error 404";
            st.entries[3].availability = Entry_Availability::Restricted;
        });
        p.frame(2);
        EXPECT_TRUE(p.has_text(p.text(Entry_Deleted)));
        EXPECT_TRUE(p.has_text(p.text(Entry_Unavailable)));
        EXPECT_TRUE(p.has_part(p.text(Entry_Unreadable_Title)));
        EXPECT_TRUE(p.has_text(p.text(Entry_Restricted)));
        const std::vector<const Harness_Item*> boxes = harness_items(p.f.h, "##PlChk");
        // Unavailable entries keep their box, only disabled, so box indexes match entry indexes.
        // The assert guards the indexing below.
        ASSERT_EQ(boxes.size(), 4u);
        EXPECT_FALSE(boxes[1]->enabled);
        EXPECT_FALSE(boxes[2]->enabled);
        EXPECT_TRUE(boxes[3]->enabled);

        p.click_at(boxes[1]->center());
        EXPECT_FALSE(p.staging().entries[1].selected);
        ASSERT_TRUE(p.click("##PlSelectAll"));
        std::vector<bool> selected;
        for (const Playlist_Entry& e : p.staging().entries) selected.push_back(e.selected);
        // Only entries 0 and 3 end up selected: Select All skips the deleted and the unavailable
        // one but takes the restricted one, hence the 2 on the Add button.
        EXPECT_EQ(selected, (std::vector<bool>{true, false, false, true}));
        p.frame();
        EXPECT_TRUE(p.has_part(panels_fmt(p.text(Btn_Add_Selected_Fmt), 2)));

        const Harness_Text* reason = harness_find_text(p.f.h, p.text(Entry_Unavailable));
        ASSERT_NE(reason, nullptr);
        // The click is only a way to place the mouse on the middle of the reason text; the next
        // two frames give the tooltip time to appear.
        p.click_at(ImVec2((reason->min.x + reason->max.x) / 2, (reason->min.y + reason->max.y) / 2));
        p.frame(2);
        EXPECT_NE(harness_tooltip_text(p.f.h).find("HTTP Error 404"), std::string::npos);
    }
}

TEST(StagingCard, SelectedEntryBeyondTheListChangesNothing) {
    Staging_Panels p;
    p.ready([](Staging& st) { add_entries(st, 2, false); });
    // Calls the function directly with index 5 on a list of two, which no click on the card could
    // produce. It must neither select anything nor write outside the list.
    _staging_select_entry(p.app().downloader, 5, true);
    for (const Playlist_Entry& e : p.staging().entries) EXPECT_FALSE(e.selected);
}

// The range lives in two places: the app's fields hold what was typed, the preview holds what Add
// will use. Switching trim off empties only the preview's copy, so switching it on again can
// restore the range from the app's fields.
TEST(StagingCard, TrimOffClearsThePreviewButKeepsTheFields) {
    Staging_Panels p;
    p.ready([](Staging&) {});
    p.frame(2);
    EXPECT_TRUE(p.has_text(p.text(Hint_Clip_Trim)));
    ASSERT_TRUE(p.click("##StageClipTrim"));
    EXPECT_TRUE(p.app().trim_enabled);
    ASSERT_NE(p.item("##ClipFrom"), nullptr);
    // The click gives the field the keyboard focus; the frames after typing let the card copy the
    // text into the preview.
    p.click("##ClipFrom");
    harness_type(p.f.h, "0:10");
    p.frame(2);
    p.click("##ClipTo");
    harness_type(p.f.h, "1:30");
    p.frame(2);
    EXPECT_STREQ(p.staging().trim_from, "0:10");
    EXPECT_STREQ(p.staging().trim_to, "1:30");

    ASSERT_TRUE(p.click("##StageClipTrim"));
    EXPECT_FALSE(p.app().trim_enabled);
    EXPECT_STREQ(p.staging().trim_from, "");
    EXPECT_STREQ(p.staging().trim_to, "");
    EXPECT_STREQ(p.app().trim_from, "0:10");
    EXPECT_STREQ(p.app().trim_to, "1:30");

    ASSERT_TRUE(p.click("##StageClipTrim"));  // on again: the kept range goes back into the preview
    EXPECT_STREQ(p.staging().trim_from, "0:10");

    {
        std::lock_guard<std::mutex> hold(p.app().downloader.lock);
        p.app().downloader.staging.preset = Audio_Opus;  // the preset bar writes into the preview
    }
    p.frame();
    EXPECT_TRUE(p.app().trim_enabled);  // same preview: the card's fields stay

    p.ready([](Staging&) {});  // a new inspection of the same address starts afresh
    p.frame();
    EXPECT_FALSE(p.app().trim_enabled);
    EXPECT_STREQ(p.app().trim_from, "");
}

// A range that cannot be downloaded shows why under its fields, disables Add and is never queued;
// mending it enables Add again. The preview is 95 s long (1:35).
TEST(StagingCard, ClipRangeRefusedAtTheField) {
    struct Case {
        const char* from;
        const char* to;
        bool playlist;
        Str_Key message;  // Str_Key_Count: no message, Add enabled
    };
    // Times compare in seconds against a length of 95. The end must be later than the start, so
    // 0:40 to 0:40 is refused. An end of 1:35 is exactly 95 and passes, but a start of 1:35 leaves
    // nothing to download and is refused even with an empty end. Two empty fields mean no clip and
    // are accepted.
    const Case cases[] = {
        {"1:x", "1:30", false, Clip_Bad_From},
        {"0:10", "abc", false, Clip_Bad_To},
        {"1:00", "0:30", false, Clip_Not_Ordered},
        {"0:40", "0:40", false, Clip_Not_Ordered},
        {"0:10", "2:00", false, Clip_Past_End_Fmt},
        {"1:35", "", false, Clip_Past_End_Fmt},
        {"0:10", "1:35", false, Str_Key_Count},
        {"", "", false, Str_Key_Count},
        {"0:10", "2:00", true, Str_Key_Count},  // entries differ in length: no end check
        {"1:00", "0:30", true, Clip_Not_Ordered},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " - " + c.to);
        Staging_Panels p;
        p.ready([&](Staging& st) {
            if (c.playlist) add_entries(st, 2, true);
        });
        p.frame(2);
        ASSERT_TRUE(p.click("##StageClipTrim"));
        p.click("##ClipFrom");
        harness_type(p.f.h, c.from);
        p.frame(2);
        p.click("##ClipTo");
        harness_type(p.f.h, c.to);
        p.frame(3);
        const bool refused = c.message != Str_Key_Count;
        char past_end[256];
        std::snprintf(past_end, sizeof past_end, p.text(Clip_Past_End_Fmt), "1:35");
        // All four messages are checked each time, so a refused range must show its own message
        // and no other, and an accepted one must show none. The past-end text is compared with the
        // length already filled in.
        for (Str_Key k : {Clip_Bad_From, Clip_Bad_To, Clip_Not_Ordered, Clip_Past_End_Fmt})
            EXPECT_EQ(p.has_text(k == Clip_Past_End_Fmt ? past_end : p.text(k)), k == c.message) << p.text(k);
        const std::string shown = c.message == Clip_Past_End_Fmt ? past_end : refused ? p.text(c.message) : "";
        // The click's result is not asserted, since Add is disabled for a refused range. The queue
        // and the state tell the outcome: refused keeps the Ready preview, accepted queues it and
        // returns to Idle.
        p.click("##StagingAddToQueue");
        {
            std::lock_guard<std::mutex> hold(p.app().downloader.lock);
            EXPECT_EQ(p.app().downloader.queue.empty(), refused);
            EXPECT_EQ(p.app().downloader.staging.state, refused ? Staging_State::Ready : Staging_State::Idle);
        }
        // An accepted range has already been added, so there is no preview left for the steps
        // below.
        if (!refused) continue;
        // Trim off: the range no longer counts and the preview can be added.
        ASSERT_TRUE(p.click("##StageClipTrim"));
        p.frame(2);
        EXPECT_FALSE(p.has_text(shown));
        ASSERT_TRUE(p.click("##StagingAddToQueue"));
        // Taken only after the last click, and released before the fixture is destroyed, because
        // locals are destroyed in reverse order.
        std::lock_guard<std::mutex> hold(p.app().downloader.lock);
        EXPECT_FALSE(p.app().downloader.queue.empty());
    }
    // The same messages in Korean (the harness font draws no Korean glyphs, so compare the text).
    Staging snap;
    // A preview built by hand is enough here, as the message depends only on the snapshot and the
    // language. 0:40 to 0:40 is not in order, 9:00 is 540 s and past the end, and 1:35 equals the
    // length, so the message is empty.
    snap.state = Staging_State::Ready;
    snap.duration = 95;
    std::snprintf(snap.trim_from, sizeof snap.trim_from, "0:40");
    std::snprintf(snap.trim_to, sizeof snap.trim_to, "0:40");
    EXPECT_EQ(_staging_clip_message(snap, Korean), i18n_text(Korean, Clip_Not_Ordered));
    std::snprintf(snap.trim_to, sizeof snap.trim_to, "9:00");
    char want[256];
    std::snprintf(want, sizeof want, i18n_text(Korean, Clip_Past_End_Fmt), "1:35");
    EXPECT_EQ(_staging_clip_message(snap, Korean), want);
    std::snprintf(snap.trim_to, sizeof snap.trim_to, "1:35");
    EXPECT_EQ(_staging_clip_message(snap, Korean), "");
}

TEST(StagingCard, FormatRowsAndSummary) {
    Staging_Panels p;
    p.ready([](Staging& st) {
        st.preset = Custom_Format;
        st.formats = {format("137", "mp4", "1920x1080"), format("22", "mp4", "1280x720"),
                      format("18", "mp4", "640x360")};
        // Starts on the first row, so the click on the third must really move the selection to
        // index 2. The summary then has to describe format 18.
        st.selected_format = 0;
    });
    p.frame(2);
    ASSERT_EQ(harness_items(p.f.h, "##FmtRow").size(), 3u);
    p.click_at(harness_items(p.f.h, "##FmtRow")[2]->center());
    EXPECT_EQ(p.staging().selected_format, 2);
    p.frame();
    char want[128];
    std::snprintf(want, sizeof want, p.text(Staging_Custom_Fmt_Desc_Fmt), "18", "mp4", "640x360");
    EXPECT_TRUE(p.has_part(want));

    Staging snap;
    snap.preset = Audio_MP3_320;
    EXPECT_EQ(_staging_target_text(snap, English), preset_badge_text(English, Audio_MP3_320, false));
    // The view count is shortened, so 1234567 must contain "1.2", and the date 20240131 gains
    // dashes. A default preview has no facts and gives an empty line.
    snap.view_count = 1234567;
    snap.upload_date = "20240131";
    snap.channel = "Chan";
    const std::string facts = _staging_facts_line(snap, English);
    EXPECT_NE(facts.find("1.2"), std::string::npos);
    EXPECT_NE(facts.find("2024-01-31"), std::string::npos);
    EXPECT_EQ(_staging_facts_line(Staging{}, English), "");
}

TEST(StagingCard, OptionChipsWriteThePreview) {
    Staging_Panels p;
    // Set to false first, so that the click has to change the value and write it into the preview.
    p.ready([](Staging& st) { st.embed_subtitles = false; });
    p.frame(2);
    ASSERT_TRUE(p.click("##StageSubtitles"));
    EXPECT_TRUE(p.staging().embed_subtitles);
}

TEST(StagingCard, AddEnqueuesAndClearsWithTheNotice) {
    struct Case {
        const char* name;
        bool ytdlp_found;
        Str_Key notice;
    };
    // The download is queued in both cases; without yt-dlp only the notice differs, telling the
    // user that the engine is still needed.
    for (const Case& c : {Case{"with_engine", true, Notice_Added_Count_Fmt},
                          Case{"without_engine", false, Notice_Queued_Need_Engine}}) {
        SCOPED_TRACE(c.name);
        Staging_Panels p;
        {
            // The engine has its own lock, let go before ready() takes the downloader's, so the
            // two are not held together here.
            std::lock_guard<std::mutex> hold(p.app().engine.lock);
            p.app().engine.ytdlp_found = c.ytdlp_found;
        }
        p.ready([](Staging&) {});
        p.frame(2);
        ASSERT_TRUE(p.click("##StagingAddToQueue"));
        EXPECT_EQ(p.staging().state, Staging_State::Idle);
        {
            std::lock_guard<std::mutex> hold(p.app().downloader.lock);
            // Asserts exactly one download before the next line reads queue[0].
            ASSERT_EQ(p.app().downloader.queue.size(), 1u);
            EXPECT_EQ(p.app().downloader.queue[0]->title, "A title");
        }
        EXPECT_EQ(p.app().notice, panels_fmt(p.text(c.notice), 1));
    }
}

}  // namespace
}  // namespace vantle::test
