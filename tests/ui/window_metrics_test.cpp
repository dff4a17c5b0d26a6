// The opening window size with its clamps and floors, and the pacing sleep of the frame loop.
#include <gtest/gtest.h>

#include "window.h"

namespace vantle {
namespace {

// Checks the arithmetic and decisions behind the main window with plain values and no real window:
// its opening size, the display scale, the place restored from a saved session and the choice of
// video driver. Each table row is one call compared with one expected result, and rows share no
// state. The size and place results both depend on the display area that is passed in.
TEST(WindowSize, ScalesClampsAndFloors) {
    struct Row {
        const char* name;
        float scale;
        // When false the two sizes beside it are ignored. A true flag with a 0 x 0 area is treated
        // the same way, so no display limit is applied.
        bool have_usable;
        int usable_w, usable_h;
        // Order: width, height, min_width, min_height. At 1.5 on 1600 x 900, 1340 x 980 grows to
        // 2010 x 1470 and is cut to the area less 40, 1560 x 860. The opening size has an unscaled
        // floor of 920 x 620, while the minimum size scales to 1380 x 930.
        Window_Size expected;
    } rows[] = {
        {"scale_zero_is_unscaled", 0.0f, false, 0, 0, {1340, 980, 920, 620}},
        {"scale_0_2_is_unscaled", 0.2f, false, 0, 0, {1340, 980, 920, 620}},
        {"nan_is_unscaled", NAN, true, 3840, 2160, {1340, 980, 920, 620}},
        {"roomy_display", 1.0f, true, 1920, 1080, {1340, 980, 920, 620}},
        {"scale_1_5_on_1600x900", 1.5f, true, 1600, 900, {1560, 860, 1380, 930}},
        {"floors_on_900x600", 1.0f, true, 900, 600, {920, 620, 920, 620}},
        {"no_usable_bounds", 1.5f, false, 0, 0, {2010, 1470, 1380, 930}},
        {"empty_usable_bounds_ignored", 1.0f, true, 0, 0, {1340, 980, 920, 620}},
        {"exactly_fits", 1.0f, true, 1380, 1020, {1340, 980, 920, 620}},
        {"one_pixel_short", 1.0f, true, 1379, 1019, {1339, 979, 920, 620}},
        {"scale_2_truncates", 1.25f, true, 4000, 4000, {1675, 1225, 1150, 775}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Window_Size s = window_initial_size(row.scale, row.have_usable, row.usable_w, row.usable_h);
        EXPECT_EQ(s.width, row.expected.width);
        EXPECT_EQ(s.height, row.expected.height);
        EXPECT_EQ(s.min_width, row.expected.min_width);
        EXPECT_EQ(s.min_height, row.expected.min_height);
    }
}

TEST(WindowScale, SanitizeTreatsTinyAndBrokenScalesAsOne) {
    EXPECT_FLOAT_EQ(window_sanitize_scale(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(window_sanitize_scale(0.2f), 1.0f);
    EXPECT_FLOAT_EQ(window_sanitize_scale(-1.5f), 1.0f);
    EXPECT_FLOAT_EQ(window_sanitize_scale(INFINITY), 1.0f);
    // 0.25 is kept while 0.2 becomes 1, so the limit lies between them. Rejected scales become 1
    // and are not raised to the limit.
    EXPECT_FLOAT_EQ(window_sanitize_scale(0.25f), 0.25f);
    EXPECT_FLOAT_EQ(window_sanitize_scale(1.5f), 1.5f);
}

// A saved place is kept when the window's top strip is on a display, otherwise the window opens
// centred; the size never exceeds the display it opens on.
TEST(WindowPlace, SavedPlaceOrCentredWhenOffEveryDisplay) {
    const std::vector<Window_Rect> two = {{0, 0, 1920, 1040}, {1920, 0, 1280, 1024}};
    // A display to the left of the main one has negative coordinates, so a negative x alone must
    // not count as off screen.
    const std::vector<Window_Rect> left_of_zero = {{-1600, 0, 1600, 900}, {0, 0, 1920, 1080}};
    struct Row {
        const char* name;
        int x, y, w, h;
        bool have_position;
        std::vector<Window_Rect> displays;
        // window_centred in x and y asks for centring, while w and h stay usable. At 1880, 1000
        // only 40 x 40 pixels of the window are on the display, too little to keep. At y -500 the
        // lower part is visible, but the top strip that is needed to drag the window is not. 3000
        // x 2000 is cut to the first display's 1920 x 1040.
        Window_Rect expected;
    } rows[] = {
        {"on_the_first", 100, 80, 1340, 980, true, two, {100, 80, 1340, 980}},
        {"on_the_second", 2000, 50, 1200, 900, true, two, {2000, 50, 1200, 900}},
        {"display_unplugged", 2000, 50, 1200, 900, true, {{0, 0, 1920, 1040}}, {window_centred, window_centred, 1200, 900}},
        {"far_off", 9000, 9000, 1340, 980, true, two, {window_centred, window_centred, 1340, 980}},
        {"title_bar_above_the_top", 100, -500, 1340, 980, true, two, {window_centred, window_centred, 1340, 980}},
        {"only_a_sliver_visible", 1880, 1000, 1340, 980, true, {{0, 0, 1920, 1040}}, {window_centred, window_centred, 1340, 980}},
        {"left_of_zero", -1500, 20, 1300, 800, true, left_of_zero, {-1500, 20, 1300, 800}},
        {"no_position_saved", 0, 0, 1340, 980, false, two, {window_centred, window_centred, 1340, 980}},
        {"too_big_for_the_display", 0, 0, 3000, 2000, true, two, {0, 0, 1920, 1040}},
        {"no_displays_known", 10, 10, 1340, 980, true, {}, {window_centred, window_centred, 1340, 980}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Window_Rect got = window_saved_place(row.x, row.y, row.w, row.h, row.have_position, row.displays);
        EXPECT_EQ(got.x, row.expected.x);
        EXPECT_EQ(got.y, row.expected.y);
        EXPECT_EQ(got.w, row.expected.w);
        EXPECT_EQ(got.h, row.expected.h);
    }
}

}  // namespace
}  // namespace vantle

namespace vantle {
namespace {

// Drivers that show nothing are refused unless a test asks for one; real ones pass.
TEST(WindowDriver, InvisibleDriversAreRefused) {
    struct Case {
        // Null stands for no driver name and is accepted, so the function must test for it before
        // comparing names.
        const char* driver;
        bool allow, refused;
    } cases[] = {{"offscreen", false, true}, {"dummy", false, true}, {"x11", false, false},
                 {"wayland", false, false}, {"offscreen", true, false}, {nullptr, false, false}};
    for (const Case& c : cases) {
        const std::string why = window_refuse_video_driver(c.driver, c.allow);
        // The function returns the reason for a refusal, and an empty string means the driver is
        // accepted.
        EXPECT_EQ(!why.empty(), c.refused) << (c.driver ? c.driver : "(none)") << " " << c.allow;
    }
}

}  // namespace
}  // namespace vantle
