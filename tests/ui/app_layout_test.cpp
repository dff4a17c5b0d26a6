// The main window's regions and their actions: header pills and buttons, the engine banner in its
// states, the preset row against a Ready or absent preview, and the save-to row.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include "app_fixture.h"
#include "theme.h"
#include "platform_win.h"

namespace vantle::test {
namespace {

// Overwrites the engine's state under its lock, so it can be called before a frame and the header
// and banner then draw from it. Status and progress follow from busy: a busy engine reports a
// download at 0.42, an idle one an empty status and 0. Versions and the Deno fields are not
// touched and keep what the fixture gave them.
void set_engine(App& app, bool yt, bool ff, bool probing, bool busy, const std::string& error) {
    std::lock_guard<std::mutex> hold(app.engine.lock);
    app.engine.ytdlp_found = yt;
    app.engine.ffmpeg_found = ff;
    app.engine.probing = probing;
    app.engine.busy = busy;
    app.engine.last_error = error;
    app.engine.status = busy ? "Downloading FFmpeg..." : "";
    app.engine.progress = busy ? 0.42f : 0.0f;
}

// Puts the staging area straight into Ready without running an inspection. Just the state, the
// preset and the match flag change, which is enough for the preset row to treat the preview as
// present.
void make_ready_preview(App& app, Quality_Preset preset, bool match_source) {
    std::lock_guard<std::mutex> hold(app.downloader.lock);
    app.downloader.staging.state = Staging_State::Ready;
    app.downloader.staging.preset = preset;
    app.downloader.staging.match_source_format = match_source;
}

TEST(Layout, RegionsHaveTheirSizes) {
    App_Fixture f;
    app_fixture_init(f);
    app_frame(f);
    const float h = f.h.options.height;
    struct Case {
        const char* id;
        float height;
    };
    // The body's height follows the window, the other three are fixed. Header 52, body h - 92 and
    // status bar 34 add up to h - 6, so the deck's 126 cannot be stacked on top of them and has to
    // share the body's space.
    const Case cases[] = {
        {"##TopHeaderBar", 52}, {"##MainWorkspaceBody", h - 92}, {"##InputPresetDeck", 126}, {"##BottomStatusBar", 34}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const Harness_Item* item = harness_item(f.h, c.id);
        // Stops this test before the null pointer is used below; a region that was not drawn has
        // no item.
        ASSERT_NE(item, nullptr);
        EXPECT_FLOAT_EQ(item->size().y, c.height);
    }
    // The loop checks heights alone, so a bar of the right size in the wrong place would pass it.
    // This ties the bar's lower edge to the bottom of the window.
    EXPECT_FLOAT_EQ(harness_item(f.h, "##BottomStatusBar")->max.y, h);
    EXPECT_FLOAT_EQ(harness_item(f.h, "##InputPresetDeck")->size().x, f.h.options.width - 24);
    EXPECT_EQ(harness_item(f.h, "##EngineSetupBanner"), nullptr);  // both tools ready
}

TEST(Layout, ToolPillsFollowTheSnapshot) {
    struct Case {
        const char* name;
        bool yt, ff, probing;
        const char* yt_label;
        const char* ff_label;
    };
    // The probing row has both tools found, which shows that a running probe wins over known
    // versions in the label.
    const Case cases[] = {
        {"probing", true, true, true, "yt-dlp Probing...##YtPill", "FFmpeg...##FfPill"},
        {"ready", true, true, false, "yt-dlp 2023.03.04##YtPill", "FFmpeg 5.1##FfPill"},
        {"missing", false, false, false, "yt-dlp Missing##YtPill", "FFmpeg Missing##FfPill"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App_Fixture f;
        app_fixture_init(f);
        set_engine(*f.app, c.yt, c.ff, c.probing, false, "");
        app_frame(f);
        // The lookup uses the part from ## on, which stays the same while the words before it
        // change with the state. The full label is compared afterwards.
        const Harness_Item* yt = harness_item(f.h, "##YtPill");
        const Harness_Item* ff = harness_item(f.h, "##FfPill");
        ASSERT_NE(yt, nullptr);
        ASSERT_NE(ff, nullptr);
        EXPECT_EQ(yt->label, c.yt_label);
        EXPECT_EQ(ff->label, c.ff_label);
        // Strictly greater, so the pills neither overlap nor touch: yt-dlp, then FFmpeg, then Deno
        // from left to right.
        EXPECT_GT(ff->min.x, yt->max.x);
        const Harness_Item* deno = harness_item(f.h, "##DenoPill");
        ASSERT_NE(deno, nullptr);
        // set_engine leaves Deno alone, so its version shows even in the row where the other two
        // tools are missing. Probing hides it as well.
        EXPECT_EQ(deno->label, c.probing ? "Deno...##DenoPill" : "Deno 2.9.6##DenoPill");
        EXPECT_GT(deno->min.x, ff->max.x);
    }
}

// yt-dlp's age and Deno's version give the amber pills; an outdated yt-dlp still counts as found.
TEST(Layout, OutdatedAndMissingEnginePills) {
    struct Case {
        const char* name;
        const char* latest;       // the latest release known ("" unknown)
        const char* deno_version; // "" for no Deno
        const char* yt_label;
        const char* deno_label;
    };
    // The installed yt-dlp is 2023.03.04 in each row. A later known release asks for an update, an
    // equal one leaves the plain version, and with no release known the age of the installed
    // version decides.
    const Case cases[] = {
        {"newer release known", "2026.08.19", "2.9.6", "yt-dlp 2023.03.04 \xE2\x80\x94 update available##YtPill",
         "Deno 2.9.6##DenoPill"},
        {"old by age alone", "", "2.9.6", "yt-dlp 2023.03.04 \xE2\x80\x94 outdated##YtPill", "Deno 2.9.6##DenoPill"},
        {"Deno too old", "2023.03.04", "2.2.9", "yt-dlp 2023.03.04##YtPill", "Deno 2.2.9 \xE2\x80\x94 too old##DenoPill"},
        {"Deno missing", "2023.03.04", "", "yt-dlp 2023.03.04##YtPill", "Deno Missing##DenoPill"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App_Fixture f;
        app_fixture_init(f);
        {
            // The inner block releases the lock before the frame runs. std::mutex is not
            // recursive, so a frame that locks the engine on this same thread could not proceed
            // while it was held here.
            std::lock_guard<std::mutex> hold(f.app->engine.lock);
            f.app->engine.ytdlp_latest = c.latest;
            // Found means that a version is present, not that it is good enough: 2.2.9 counts as
            // found and still gets the too old label, while an empty version gives Missing.
            f.app->engine.deno_found = *c.deno_version != '\0';
            f.app->engine.deno_version = c.deno_version;
        }
        app_frame(f);
        ASSERT_NE(harness_item(f.h, "##YtPill"), nullptr);
        ASSERT_NE(harness_item(f.h, "##DenoPill"), nullptr);
        EXPECT_EQ(harness_item(f.h, "##YtPill")->label, c.yt_label);
        EXPECT_EQ(harness_item(f.h, "##DenoPill")->label, c.deno_label);
    }
}

TEST(Layout, LongFfmpegVersionShowsTheReadyWord) {
    App_Fixture f;
    app_fixture_init(f);
    {
        std::lock_guard<std::mutex> hold(f.app->engine.lock);
        // Eighteen characters, against the three of 5.1 that the ready row above shows in full.
        // The exact length at which the label switches to Ready is not pinned down by these tests.
        f.app->engine.ffmpeg_version = "n6.1-3-g0123456789";
    }
    app_frame(f);
    ASSERT_NE(harness_item(f.h, "##FfPill"), nullptr);
    EXPECT_EQ(harness_item(f.h, "##FfPill")->label, "FFmpeg Ready##FfPill");
}

TEST(Layout, HeaderButtonsOpenSettingsAndSwitchLanguage) {
    App_Fixture f;
    app_fixture_init(f);
    app_frame(f);
    ASSERT_TRUE(app_click(f, "##TopSettingsBtn"));
    EXPECT_TRUE(f.app->settings_open);
    EXPECT_EQ(f.app->settings_tab, General);
    EXPECT_FALSE(f.app->settings_tab_pending);  // the modal drawn in the same frame took the request
    // Closed by hand between the steps, so that the next click has to open the settings again and
    // cannot pass on the state left by the one before.
    f.app->settings_open = false;
    app_frame(f, 2);  // the modal popup leaves once it is no longer drawn
    ASSERT_TRUE(app_click(f, "##TopEngineSetup"));
    EXPECT_EQ(f.app->settings_tab, Engines);
    f.app->settings_open = false;
    app_frame(f, 2);  // the modal popup leaves once it is no longer drawn
    ASSERT_TRUE(app_click(f, "##YtPill"));
    EXPECT_TRUE(f.app->settings_open);
    EXPECT_EQ(f.app->settings_tab, Engines);
    f.app->settings_open = false;
    app_frame(f, 2);  // the modal popup leaves once it is no longer drawn

    ASSERT_TRUE(app_click(f, "##TopLangBtn"));
    EXPECT_EQ(f.app->config.language, Korean);
    // Reads the file back instead of the live config, so the language has to be saved by the time
    // the click returns.
    EXPECT_EQ(config_load(f.app->config_path).language, Korean);
    app_frame(f);  // the Korean labels move the buttons
    ASSERT_TRUE(app_click(f, "##TopLangBtn"));
    EXPECT_EQ(f.app->config.language, English);
}

// The header and status strips draw with no padding of their own; their tooltips still have the
// theme's, like every other tooltip.
TEST(Layout, StripTooltipsKeepTheirPadding) {
    for (const char* id : {"##TopSettingsBtn", "##YtPill", "##StatusScaleUp", "##OpenOutputDir"}) {
        SCOPED_TRACE(id);
        App_Fixture f;
        app_fixture_init(f);
        app_frame(f);
        ASSERT_TRUE(harness_hover(f.h, id, [&f] { app_update(*f.app, nullptr); }, 3));
        // ImGui's own name for its first tooltip window. The lookup also returns a window left
        // over from an earlier frame, which is why Active is checked next.
        ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
        ASSERT_NE(tip, nullptr);
        EXPECT_TRUE(tip->Active);
        EXPECT_FLOAT_EQ(tip->WindowPadding.x, theme_window_padding.x);
        EXPECT_FLOAT_EQ(tip->WindowPadding.y, theme_window_padding.y);
        // Guards the two comparisons above: with a theme padding of zero, a tooltip that inherited
        // the strip's zero padding would pass them too.
        EXPECT_GT(theme_window_padding.x, 0.0f);
        EXPECT_FALSE(harness_tooltip_text(f.h).empty());
    }
}

TEST(Layout, DemoRunsNeverWriteTheSettingsFile) {
    App_Fixture f;
    app_fixture_init(f);
    // Set before the clicks. The same kinds of click write the file in the language and preset
    // tests, so here the changes must reach the config in memory while no file appears.
    f.app->demo_mode = true;
    app_frame(f);
    ASSERT_TRUE(app_click(f, "##TopLangBtn"));
    ASSERT_TRUE(app_click(f, "##PresetPill_3"));
    EXPECT_EQ(f.app->config.language, Korean);
    EXPECT_EQ(f.app->config.default_preset, Audio_MP3_320);
    EXPECT_FALSE(platform_file_exists(f.app->config_path));
}

TEST(Banner, StatesTextsAndActions) {
    struct Case {
        const char* name;
        bool yt, ff, busy;
        const char* error;
        const char* title;        // null: no title line (busy)
        const char* description;
        bool install_button;
        const char* install_job;  // what Install Engines asks for
    };
    // The two digits of an install job stand for yt-dlp and FFmpeg, 1 for the one that is missing:
    // without FFmpeg it is Install 0 1. An error replaces the description but keeps the title of a
    // missing tool; with both tools found it gets a title of its own and no install button.
    const Case cases[] = {
        {"ffmpeg_missing", true, false, false, "", "FFmpeg not found.",
         "Required for 1080p/4K merging, MP3/Opus audio, and thumbnail embedding.", true, "Install 0 1"},
        {"ytdlp_missing", false, true, false, "", "yt-dlp not found.",
         "Required to inspect links and download media.", true, "Install 1 0"},
        {"both_missing", false, false, false, "", "yt-dlp and FFmpeg not found.",
         "Click Install Engines to download both into bin/ automatically.", true, "Install 1 1"},
        {"missing_with_error", true, false, false, "curl failed", "FFmpeg not found.", "curl failed", true,
         "Install 0 1"},
        {"error_only", true, true, false, "Checksum mismatch", "Engine operation failed:", "Checksum mismatch", false,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App_Fixture f;
        app_fixture_init(f);
        set_engine(*f.app, c.yt, c.ff, false, c.busy, c.error);
        app_frame(f);
        ASSERT_NE(harness_item(f.h, "##EngineSetupBanner"), nullptr);
        EXPECT_FLOAT_EQ(harness_item(f.h, "##EngineSetupBanner")->size().y, 50);
        EXPECT_NE(harness_find_text(f.h, c.title), nullptr);
        EXPECT_NE(harness_find_text(f.h, c.description), nullptr);
        // Compares presence with the expected flag, so a button that shows up in the error_only
        // row fails just like one that is absent elsewhere.
        EXPECT_EQ(harness_item(f.h, "##BannerInstallEngines") != nullptr, c.install_button);
        ASSERT_NE(harness_item(f.h, "##BannerReprobe"), nullptr);
        if (c.install_button) {
            ASSERT_TRUE(app_click(f, "##BannerInstallEngines"));
            ASSERT_EQ(f.engine_jobs.size(), 1u);
            EXPECT_EQ(f.engine_jobs[0], c.install_job);
        }
        // Drops the install job recorded above. Otherwise the list would hold two entries after
        // the next click, with the install still first.
        f.engine_jobs.clear();
        ASSERT_TRUE(app_click(f, "##BannerReprobe"));
        ASSERT_EQ(f.engine_jobs.size(), 1u);
        EXPECT_EQ(f.engine_jobs[0], "Probe 0 0");
    }
}

TEST(Banner, BusyShowsTheJobWithProgressAndCancel) {
    App_Fixture f;
    app_fixture_init(f);
    // FFmpeg is missing and a job is running, so the banner shows the job's status in place of the
    // not found text. The 0.42 from set_engine appears as 42%.
    set_engine(*f.app, true, false, false, true, "");
    app_frame(f);
    ASSERT_NE(harness_item(f.h, "##EngineSetupBanner"), nullptr);
    EXPECT_NE(harness_find_text(f.h, "Downloading FFmpeg..."), nullptr);
    EXPECT_NE(harness_find_text(f.h, "42%"), nullptr);
    EXPECT_NE(harness_item(f.h, "##CancelEngineInstall"), nullptr);
    // Neither button is offered during a job; cancelling is what the banner leaves to the user.
    EXPECT_EQ(harness_item(f.h, "##BannerInstallEngines"), nullptr);
    EXPECT_EQ(harness_item(f.h, "##BannerReprobe"), nullptr);
    // A tool is still missing: the Engine Setup button keeps its attention look.
    EXPECT_NE(harness_find_text(f.h, "FFmpeg Missing"), nullptr);
}

TEST(Banner, HiddenWhileProbingWithoutError) {
    App_Fixture f;
    app_fixture_init(f);
    // Both tools are marked missing, as in the both_missing row above. The probing flag is the
    // difference, and it alone keeps the banner away, since a tool not yet found may still turn
    // up.
    set_engine(*f.app, false, false, true, false, "");
    app_frame(f);
    EXPECT_EQ(harness_item(f.h, "##EngineSetupBanner"), nullptr);
}

TEST(Presets, PillClickChangesDefaultAndAReadyPreview) {
    struct Case {
        const char* name;
        bool ready;
    };
    for (const Case& c : {Case{"no_preview", false}, Case{"ready_preview", true}}) {
        SCOPED_TRACE(c.name);
        App_Fixture f;
        app_fixture_init(f);
        // Starts from a preset other than the one clicked, so the change to Audio_Opus can be
        // seen.
        if (c.ready) make_ready_preview(*f.app, Best_4K_Max, false);
        app_frame(f);
        ASSERT_TRUE(app_click(f, "##PresetPill_4"));
        EXPECT_EQ(f.app->config.default_preset, Audio_Opus);
        EXPECT_EQ(config_load(f.app->config_path).default_preset, Audio_Opus);
        {
            std::lock_guard<std::mutex> hold(f.app->downloader.lock);
            // Without a Ready preview the click must leave the staged preset at Best_1080p_MP4;
            // with one, the preview follows the new default.
            EXPECT_EQ(f.app->downloader.staging.preset, c.ready ? Audio_Opus : Best_1080p_MP4);
        }
        app_frame(f);
        EXPECT_NE(harness_find_text(f.h, "Extract Native Opus Audio"), nullptr);
    }
}

TEST(Presets, ShownValuesComeFromAReadyPreview) {
    App_Fixture f;
    app_fixture_init(f);
    f.app->config.default_preset = Best_1080p_MP4;
    // Differs from the default on purpose: a text with 720p can come from the preview alone, as
    // the default is the 1080p preset.
    make_ready_preview(*f.app, Compact_720p, true);
    app_frame(f);
    EXPECT_NE(harness_find_text(f.h, "Match Source <= 720p (Native)"), nullptr);
    // One click has to clear the flag in both places, the saved setting and the preview. The text
    // afterwards still says 720p, so the preview's preset survives the toggle.
    ASSERT_TRUE(app_click(f, "##TopMatchSource"));
    EXPECT_FALSE(f.app->config.match_source_format);
    {
        std::lock_guard<std::mutex> hold(f.app->downloader.lock);
        EXPECT_FALSE(f.app->downloader.staging.match_source_format);
    }
    app_frame(f);
    EXPECT_NE(harness_find_text(f.h, "Fast MP4 <= 720p"), nullptr);
}

TEST(SaveTo, FolderBoxAndOpen) {
    App_Fixture f;
    app_fixture_init(f);
    app_frame(f);
    EXPECT_NE(harness_find_text(f.h, f.app->config.output_dir.c_str()), nullptr);
    ASSERT_NE(harness_item(f.h, "##OutputDirDisplay"), nullptr);
    ASSERT_TRUE(harness_hover(f.h, "##OutputDirDisplay", [&f] { app_update(*f.app, nullptr); }));
    // A substring search, so the tooltip may say more than the path as long as the whole folder is
    // in it.
    EXPECT_NE(harness_tooltip_text(f.h).find(f.app->config.output_dir), std::string::npos);
}

}  // namespace
}  // namespace vantle::test
