// The widgets through the headless harness: button styles and states, the "##" suffix, content
// placement, pills and chips, progress fills, the sparkline, thumbnails, text fitting and icons.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "harness.h"
#include "libs/imgui/imgui_texture.h"
#include "theme.h"
#include "thumbnail.h"
#include "ui_widgets.h"

namespace {

using namespace vantle;

// Draws the widgets in headless frames and checks what was recorded: items with their sizes, texts
// with colour and font, vertex colours and the tooltip. A typical test hands a drawing lambda to
// harness_frame, harness_click or harness_hover and then queries h, so the frame has to come
// before the query. The parameterised fixtures derived from this one run one table row against a
// new h each. The button colour table needs no frame and calls _button_colors directly.
class Widgets : public ::testing::Test {
protected:
    Ui_Harness h;
    void SetUp() override { harness_init(h); }
};

// The colour queries compare packed ImU32 values, so expected colours go through harness_rgba as
// well instead of being rounded by hand in each test.
ImU32 rgba(ImVec4 c) { return harness_rgba(c.x, c.y, c.z, c.w); }
// Replaces the alpha instead of multiplying it. The colours passed in have alpha 1, so
// with_alpha(light, 0.5f) is still the same as light drawn at half opacity.
ImVec4 with_alpha(ImVec4 c, float a) { return ImVec4(c.x, c.y, c.z, a); }

// ---- Button colours -----------------------------------------------------------------------------

struct Color_Case {
    // gtest appends this to the test's name, so it must be unique within its table and hold only
    // letters, digits and underscores. The other case structs below follow the same rule.
    const char* name;
    Button_Style style;
    // Two separate inputs, not steps of one state: a button can be held while the mouse has left
    // it, which is active without hovered.
    bool hovered, active;
    ImVec4 background, border, text;
};

class Button_Colors_Table : public ::testing::TestWithParam<Color_Case> {};

TEST_P(Button_Colors_Table, MatchTheScheme) {
    const Color_Case& c = GetParam();
    Button_Colors got = _button_colors(c.style, c.hovered, c.active);
    // Compares channel by channel, because a failure then names both the channel and, through
    // what, which of the three colours was wrong.
    auto expect4 = [](ImVec4 a, ImVec4 b, const char* what) {
        EXPECT_FLOAT_EQ(a.x, b.x) << what;
        EXPECT_FLOAT_EQ(a.y, b.y) << what;
        EXPECT_FLOAT_EQ(a.z, b.z) << what;
        EXPECT_FLOAT_EQ(a.w, b.w) << what;
    };
    expect4(got.background, c.background, "background");
    expect4(got.border, c.border, "border");
    expect4(got.text, c.text, "text");
}

// Text colour of the neutral, primary, selected and hovered ghost rows. The idle ghost, danger and
// warning rows spell out their own. Later tests use it again for labels.
const ImVec4 light{0.945f, 0.961f, 0.976f, 1};
INSTANTIATE_TEST_SUITE_P(
    Styles, Button_Colors_Table,
    ::testing::Values(
        Color_Case{"neutral_idle", Button_Style::Neutral, false, false, {0.114f, 0.129f, 0.176f, 1}, {0.165f, 0.188f, 0.251f, 1}, light},
        Color_Case{"neutral_hovered", Button_Style::Neutral, true, false, {0.145f, 0.165f, 0.22f, 1}, {0.231f, 0.267f, 0.349f, 1}, light},
        Color_Case{"neutral_held_off_item", Button_Style::Neutral, false, true, {0.18f, 0.21f, 0.28f, 1}, {0.165f, 0.188f, 0.251f, 1}, light},
        Color_Case{"primary_active", Button_Style::Primary, true, true, {0.878f, 0.169f, 0.239f, 1}, {1, 0.329f, 0.396f, 1}, light},
        Color_Case{"selected_hovered", Button_Style::Selected, true, false, {0.26f, 0.085f, 0.12f, 1}, {1, 0.231f, 0.306f, 1}, light},
        Color_Case{"ghost_idle", Button_Style::Ghost, false, false, {0, 0, 0, 0}, {0.165f, 0.188f, 0.251f, 0.55f}, {0.58f, 0.639f, 0.722f, 1}},
        Color_Case{"ghost_hovered", Button_Style::Ghost, true, false, {0.114f, 0.129f, 0.176f, 1}, {0.231f, 0.267f, 0.349f, 1}, light},
        Color_Case{"danger_hovered", Button_Style::Danger, true, false, {0.27f, 0.08f, 0.11f, 1}, {1, 0.231f, 0.306f, 1}, {1, 0.42f, 0.475f, 1}},
        Color_Case{"warning_active", Button_Style::Warning, false, true, {0.28f, 0.21f, 0.07f, 1}, {0.984f, 0.749f, 0.141f, 1}, {0.984f, 0.749f, 0.141f, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Buttons ------------------------------------------------------------------------------------

TEST_F(Widgets, EnabledButtonClicksAndShowsItsTooltip) {
    // The lambda runs again for every frame the harness draws, so the count shows that one click
    // is reported on one frame only. The bool from harness_click cannot carry a count.
    int clicks = 0;
    auto draw = [&] {
        if (ui_button("##Save", "Save", Ui_Icon::Check, {}, 1.0f, Button_Style::Neutral, true, false, "Save and close"))
            clicks++;
    };
    EXPECT_TRUE(harness_click(h, "##Save", draw));
    EXPECT_EQ(clicks, 1);
    // The tooltip belongs to the frame that was just drawn under the mouse, so the hover must
    // succeed before its text means anything.
    ASSERT_TRUE(harness_hover(h, "##Save", draw));
    EXPECT_EQ(harness_tooltip_text(h), "Save and close");
}

TEST_F(Widgets, DisabledButtonHoldsItsPlaceAtHalfAlphaNeverClicksAndShowsNoTooltip) {
    int clicks = 0;
    auto draw = [&] {
        if (ui_button("##Save", "Save", Ui_Icon::Check, {}, 1.0f, Button_Style::Neutral, false, false, "tip")) clicks++;
        // Placed after the disabled button to show that it still takes up layout space: ##After
        // must begin at or below its lower edge.
        ui_button("##After", "After", Ui_Icon::None, {}, 1.0f);
    };
    // A refused click still draws frames, and the checks that follow read those results without
    // drawing again.
    EXPECT_FALSE(harness_click(h, "##Save", draw));
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(harness_tooltip_text(h).empty());
    const Harness_Item* item = harness_item(h, "##Save");
    const Harness_Item* after = harness_item(h, "##After");
    ASSERT_TRUE(item && after);
    EXPECT_FALSE(item->enabled);
    EXPECT_GT(item->size().y, 0);
    EXPECT_GE(after->min.y, item->max.y);

    // Searching only the item's rectangle keeps out whatever the enabled ##After button draws.
    // This matters for the third check, which demands that no opaque neutral background is found.
    auto colors = harness_colors_in_rect(h, item->min, item->max);
    auto has = [&](ImU32 c) { return std::find(colors.begin(), colors.end(), c) != colors.end(); };
    // The idle neutral background and border from the colour table, with alpha 1 x 0.5. The RGB
    // values stay the same, so fading changes the alpha and does not blend towards grey.
    EXPECT_TRUE(has(rgba({0.114f, 0.129f, 0.176f, 0.5f})));
    EXPECT_TRUE(has(rgba({0.165f, 0.188f, 0.251f, 0.5f})));
    EXPECT_FALSE(has(rgba({0.114f, 0.129f, 0.176f, 1})));
    const Harness_Text* label = harness_find_text(h, "Save");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->color, rgba(with_alpha(light, 0.5f)));
}

TEST_F(Widgets, DisabledIconButtonDrawsAtFortyPercent) {
    auto draw = [&] { ui_icon_button("##Del", Ui_Icon::Trash, {30, 30}, 1.0f, Button_Style::Danger, "Remove", false); };
    EXPECT_FALSE(harness_click(h, "##Del", draw));
    EXPECT_TRUE(harness_tooltip_text(h).empty());
    const Harness_Item* item = harness_item(h, "##Del");
    ASSERT_NE(item, nullptr);
    EXPECT_FLOAT_EQ(item->size().x, 30);
    EXPECT_FLOAT_EQ(item->size().y, 30);
    // Icon buttons fade further than ui_button when disabled, to 0.4 instead of 0.5. There is no
    // label here, so the danger text colour can be looked for over the whole frame.
    EXPECT_GT(harness_count_color(h, rgba({0.2f, 0.07f, 0.09f, 0.4f})), 0);
    EXPECT_GT(harness_count_color(h, rgba({1, 0.42f, 0.475f, 0.4f})), 0);  // the icon
}

TEST_F(Widgets, HiddenSuffixIsNeitherMeasuredNorDrawn) {
    float go_width = 0;
    auto draw = [&] {
        // ImGui can measure text only while a font is current, that is inside a frame. The width
        // is therefore taken in the lambda and carried out through a captured variable.
        go_width = ImGui::CalcTextSize("Go").x;
        ui_button("##Suffix", "Go##hidden", Ui_Icon::None, {}, 1.0f);
    };
    harness_frame(h, draw);
    const Harness_Item* item = harness_item(h, "##Suffix");
    ASSERT_NE(item, nullptr);
    // 24 is the side padding, 12 on each side. If the part after ## were measured, the button
    // would be wider by the width of that suffix.
    EXPECT_FLOAT_EQ(item->size().x, 24 + go_width);
    EXPECT_FLOAT_EQ(item->size().y, 16 + 12);  // font size + twice the frame padding
    EXPECT_NE(harness_find_text(h, "Go"), nullptr);
    EXPECT_EQ(harness_find_text_containing(h, "hidden"), nullptr);
}

struct Placement_Case {
    const char* name;
    // The width goes to ui_button in pixels as it stands. The scale changes only the icon, the gap
    // and the smallest left inset, so both 30-pixel rows expect a 30-pixel item.
    float width, scale;
};

// WithParamInterface is used instead of TestWithParam because Widgets already derives from
// ::testing::Test, and a second copy of that base would make its members ambiguous.
class Button_Placement : public Widgets, public ::testing::WithParamInterface<Placement_Case> {};

TEST_P(Button_Placement, ContentIsCentredButNeverCloserThanSixUnitsToTheLeftEdge) {
    const Placement_Case& c = GetParam();
    float label_w = 0;
    auto draw = [&] {
        label_w = ImGui::CalcTextSize("A long label").x;
        ui_button("##Place", "A long label", Ui_Icon::Plus, {c.width, 0}, c.scale);
    };
    harness_frame(h, draw);
    const Harness_Item* item = harness_item(h, "##Place");
    const Harness_Text* text = harness_find_text(h, "A long label");
    ASSERT_TRUE(item && text);
    float wi = 14 * c.scale, g = 6 * c.scale;
    // At width 30 and scale 1 the centred inset (30 - (label + 20)) / 2 is below 6 for any label,
    // so 6 wins and the text starts at 6 + 14 + 6 = 26. At scale 1.5 that becomes 9 + 21 + 9 = 39.
    // At width 300 the inset is 140 minus half the label.
    float start = item->min.x + std::max((c.width - (label_w + wi + g)) / 2, 6 * c.scale);
    // The floor expects text on a whole pixel, and the tolerance of one pixel allows for rounding
    // at a different step of the sum.
    EXPECT_NEAR(text->origin.x, std::floor(start + wi + g), 1.0f);
    EXPECT_FLOAT_EQ(item->size().x, c.width);
}

INSTANTIATE_TEST_SUITE_P(Widths, Button_Placement,
                         ::testing::Values(Placement_Case{"too_narrow", 30, 1.0f},
                                           Placement_Case{"too_narrow_scaled", 30, 1.5f},
                                           Placement_Case{"wide_centred", 300, 1.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Pills and chips ----------------------------------------------------------------------------

TEST_F(Widgets, StatusPillClicksOnlyWhenClickable) {
    int clicks = 0;
    const ImVec4 green{0.204f, 0.827f, 0.6f, 1};
    auto draw = [&] {
        // Both strings carry the ## suffix: the harness finds the pill by it, while the drawn
        // label has to stop before it.
        if (ui_status_pill("yt-dlp 2023.03.04##PillYtdlp", "yt-dlp 2023.03.04##PillYtdlp", green, light,
                           {0.1f, 0.1f, 0.1f, 1}, {0.2f, 0.2f, 0.2f, 1}, 26, 1.0f, true, "Ready", true))
            clicks++;
        // Adding 100 instead of 1 keeps the two pills apart in one counter: a total of 101 would
        // show that the static pill fired too.
        if (ui_status_pill("##Still", "Static", green, light, {0.1f, 0.1f, 0.1f, 1}, {0.2f, 0.2f, 0.2f, 1}, 26,
                           1.0f, false, "Not clickable", false))
            clicks += 100;
    };
    EXPECT_TRUE(harness_click(h, "##PillYtdlp", draw));
    EXPECT_EQ(clicks, 1);
    EXPECT_NE(harness_find_text(h, "yt-dlp 2023.03.04"), nullptr);
    // Hovered and clickable: the lit background and border.
    EXPECT_GT(harness_count_color(h, IM_COL32(0x25, 0x2A, 0x38, 0xFF)), 0);
    // The halo is the pill's own green, 0.204, 0.827, 0.6 or 34 D3 99 in hex, at alpha 44.
    // Changing green above means changing this value with it.
    EXPECT_GT(harness_count_color(h, IM_COL32(0x34, 0xD3, 0x99, 0x44)), 0);  // glow halo

    EXPECT_FALSE(harness_click(h, "##Still", draw));
    EXPECT_EQ(clicks, 1);
    // A pill that is not clickable still reacts to the mouse resting on it, so its tooltip appears
    // even though the click was refused.
    EXPECT_EQ(harness_tooltip_text(h), "Not clickable");
    const Harness_Item* pill = harness_item(h, "##Still");
    ASSERT_NE(pill, nullptr);
    float label_w = harness_find_text(h, "Static")->max.x;  // only to prove it was drawn
    EXPECT_GT(label_w, pill->min.x);
}

TEST_F(Widgets, ToggleChipFlipsItsValueAndShowsTheState) {
    bool value = false;
    const ImVec4 accent{0.204f, 0.827f, 0.6f, 1};
    // The chip takes the value by reference and flips it itself. The lambda captures the same
    // variable, so the next frame draws the new state without further work.
    auto draw = [&] { ui_toggle_chip("##Watch", "Clipboard watch", value, 26, 1.0f, accent, "Watch the clipboard"); };
    // Drawn before any click, so this frame shows the muted text of a chip that is off.
    harness_frame(h, draw);
    EXPECT_EQ(harness_find_text(h, "Clipboard watch")->color, rgba({0.58f, 0.639f, 0.722f, 1}));
    EXPECT_TRUE(harness_click(h, "##Watch", draw));
    EXPECT_TRUE(value);
    // One more frame makes sure that the colours read below come from a frame that began with the
    // value already true.
    harness_frame(h, draw);
    EXPECT_EQ(harness_find_text(h, "Clipboard watch")->color, rgba(light));
    // The mouse still rests where the click left it, so this background is the one for a chip that
    // is both on and hovered: the accent at alpha 0.22.
    EXPECT_GT(harness_count_color(h, rgba(with_alpha(accent, 0.22f))), 0);  // hovered, on
    EXPECT_TRUE(harness_click(h, "##Watch", draw));
    EXPECT_FALSE(value);
}

// ---- Progress bar -------------------------------------------------------------------------------

struct Fill_Case {
    const char* name;
    float fraction;
    float min_width, max_width;  // of the fill, -1: no fill at all
};

class Progress_Fill : public Widgets, public ::testing::WithParamInterface<Fill_Case> {};

TEST_P(Progress_Fill, Thresholds) {
    const Fill_Case& c = GetParam();
    const ImVec4 accent{1, 0.231f, 0.306f, 1};
    // The bar is 200 x 10, so 0.5 fills 100 pixels. 0.01 would be 2 pixels and is raised to the
    // bar's height of 10, 1.7 is held at 200, and 0.001 and -0.3 draw no fill at all.
    harness_frame(h, [&] { ui_progress_bar({100, 100}, {200, 10}, c.fraction, accent, 1.0f, false, false); });
    ImVec2 lo, hi;
    bool any = harness_color_bounds(h, rgba(accent), &lo, &hi);
    // The no-fill rows leave early, because lo and hi hold a meaningful box only when the colour
    // was found.
    if (c.min_width < 0) {
        EXPECT_FALSE(any);
        return;
    }
    ASSERT_TRUE(any);
    // Anti-aliased fills put their opaque vertices half a pixel inside the shape.
    EXPECT_GE(hi.x - lo.x + 1.01f, c.min_width);
    EXPECT_LE(hi.x - lo.x, c.max_width);
    EXPECT_GE(lo.x, 100);
}

INSTANTIATE_TEST_SUITE_P(Fractions, Progress_Fill,
                         ::testing::Values(Fill_Case{"thousandth_draws_nothing", 0.001f, -1, -1},
                                           Fill_Case{"hundredth_at_least_the_height", 0.01f, 10, 11},
                                           Fill_Case{"half", 0.5f, 100, 101},
                                           Fill_Case{"over_one_is_full", 1.7f, 200, 200},
                                           Fill_Case{"negative_draws_nothing", -0.3f, -1, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Widgets, ProgressBarFrameAndPulseBand) {
    const ImVec4 accent{1, 0.231f, 0.306f, 1};
    h.options.delta_time = 0.3f;  // moves the band into the bar
    // Fraction 0 with the last flag set still shows the accent colour, whereas the rows above with
    // that flag off and no usable fraction show none.
    harness_frame(h, [&] { ui_progress_bar({100, 100}, {200, 10}, 0, accent, 1.0f, false, true); });
    EXPECT_GT(harness_count_color(h, IM_COL32(0x0E, 0x10, 0x15, 0xFF)), 0);
    EXPECT_GT(harness_count_color(h, IM_COL32(0x2A, 0x30, 0x40, 0xFF)), 0);
    EXPECT_GT(harness_count_color(h, rgba(accent)), 0);
    ImVec2 lo, hi;
    ASSERT_TRUE(harness_color_bounds(h, IM_COL32(0xFD, 0xE6, 0x8A, 0x73), &lo, &hi));
    // The band is kept one pixel inside the bar, which spans x 100 to 300, and is at most 0.28 x
    // 200 = 56 pixels wide. The 0.01 is float slack.
    EXPECT_GE(lo.x, 101 - 0.01f);
    EXPECT_LE(hi.x, 299 + 0.01f);
    EXPECT_LE(hi.x - lo.x, 0.28f * 200 + 0.01f);
}

// ---- Sparkline ----------------------------------------------------------------------------------

const ImU32 flat_line = IM_COL32(0x64, 0x74, 0x8B, 0x59);
// The idle and live curves share one RGB value and differ only in alpha, 8C against FF, so the
// comparison must include the alpha to tell them apart.
const ImU32 curve_idle = IM_COL32(0x38, 0xBD, 0xF8, 0x8C);
const ImU32 curve_live = IM_COL32(0x38, 0xBD, 0xF8, 0xFF);

struct Spark_Case {
    const char* name;
    std::vector<float> samples;
    bool downloading;
    // Given in bytes per second, unlike the samples, which are already in MB/s: 5242880 / (1024 x
    // 1024) prints as 5.00, while a sample of 2.5 prints as it is.
    double speed;
    // Decides both colour checks: either the curve is drawn or the flat line, never both and never
    // neither.
    bool curve;
    const char* label;
};

class Sparkline : public Widgets, public ::testing::WithParamInterface<Spark_Case> {};

TEST_P(Sparkline, CurveOrFlatLineAndLabel) {
    const Spark_Case& c = GetParam();
    harness_frame(h, [&] {
        // In the no_samples row the count is 0 and data() may return null, so the widget has to go
        // by the count before it reads a sample.
        ui_speed_sparkline({50, 50}, {240, 80}, c.samples.data(), (int)c.samples.size(), c.speed, c.downloading, 1.0f,
                           English);
    });
    ImU32 curve = c.downloading ? curve_live : curve_idle;
    EXPECT_EQ(harness_count_color(h, curve) > 0, c.curve);
    EXPECT_EQ(harness_count_color(h, flat_line) > 0, !c.curve);
    const Harness_Text* label = harness_find_text(h, c.label);
    ASSERT_NE(label, nullptr) << c.label;
    EXPECT_EQ(label->font, theme_font_mono);
}

// The live speed is shown only while downloading with a speed above zero, otherwise the peak. The
// curve and the label have different thresholds: a peak of 0.005 is enough for a curve, yet the
// label stays at "--". One sample gives a peak but no curve, since a line needs two points.
INSTANTIATE_TEST_SUITE_P(
    Cases, Sparkline,
    ::testing::Values(Spark_Case{"no_samples", {}, false, 0, false, "Throughput --"},
                      Spark_Case{"one_sample_is_flat", {3.0f}, false, 0, false, "Peak 3.0 MB/s"},
                      Spark_Case{"all_zero", {0, 0, 0, 0}, false, 0, false, "Throughput --"},
                      Spark_Case{"tiny_peak_draws_curve_with_idle_label", {0.001f, 0.005f, 0.002f}, false, 0, true,
                                 "Throughput --"},
                      Spark_Case{"idle_with_history", {1.0f, 2.5f}, false, 0, true, "Peak 2.5 MB/s"},
                      Spark_Case{"live_speed", {1.0f, 3.0f}, true, 5242880.0, true, "5.00 MB/s"},
                      Spark_Case{"live_but_stalled", {1.0f, 3.0f}, true, 0, true, "Peak 3.0 MB/s"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Widgets, SparklineTooltipAndKoreanLabel) {
    std::vector<float> samples = {1.0f, 3.0f};
    auto draw = [&] {
        ui_speed_sparkline({50, 50}, {240, 80}, samples.data(), (int)samples.size(), 5242880.0, true, 1.0f, English);
    };
    ASSERT_TRUE(harness_hover(h, "##Spark", draw));
    EXPECT_EQ(harness_tooltip_text(h), "Live: 5.00 MB/s | Peak: 3.00 MB/s (2 samples)");
    // The lambda captured the vector by reference, so clearing it changes the next frame. The
    // mouse has not moved, so a plain frame is enough to bring up the tooltip for the empty state.
    samples.clear();
    harness_frame(h, draw);
    EXPECT_EQ(harness_tooltip_text(h), "Network throughput sparkline (60 samples)");

    harness_frame(h, [&] {
        float s[] = {1.0f, 3.0f};
        ui_speed_sparkline({50, 50}, {240, 80}, s, 2, 0, false, 1.0f, Korean);
    });
    EXPECT_NE(harness_find_text(h, "최고 3.0 MB/s"), nullptr);
}

// ---- Thumbnail ----------------------------------------------------------------------------------

void put_entry(Thumbnail_Cache& cache, const char* key, Thumb_State state, uint32_t texture, int w, int hgt) {
    auto e = std::make_unique<Thumbnail_Entry>();
    e->key = key;
    e->state = state;
    e->texture = texture;
    e->width = w;
    e->height = hgt;
    cache.entries[key] = std::move(e);
}

int count_texture(const Ui_Harness& h, uint32_t texture, float* u_min = nullptr, float* u_max = nullptr) {
    int n = 0;
    // Both start outside the 0 to 1 range of texture coordinates, so the first matching vertex
    // replaces them. With no match lo stays above hi, which is why callers check the count first.
    float lo = 2, hi = -1;
    for (const Harness_Vertex& v : h.vertices) {
        // Vertices hold ImGui's texture id, so the plain number has to be converted before the
        // comparison.
        if (v.texture != imgui_texture_id(texture)) continue;
        n++;
        lo = std::min(lo, v.uv.x);
        hi = std::max(hi, v.uv.x);
    }
    if (u_min) *u_min = lo;
    if (u_max) *u_max = hi;
    return n;
}

TEST_F(Widgets, ThumbnailDrawsAReadyPictureCroppedToCover) {
    Thumbnail_Cache cache;
    put_entry(cache, "wide", Thumb_State::Ready, 7, 320, 180);
    harness_frame(h, [&] {
        ui_thumbnail(cache, "wide", {100, 100}, {200, 200}, 1.0f, "12:34", "4K", {1, 0.231f, 0.306f, 1}, false);
    });
    float u0 = 0, u1 = 0;
    ASSERT_GT(count_texture(h, 7, &u0, &u1), 0);
    // Covering a square with a 320 x 180 picture shows 180 / 320 = 0.5625 of its width. The
    // remaining 0.4375 is cut evenly, 0.21875 on each side, so u should run from about 0.219 to
    // 0.781.
    const float cut = (1 - 1.0f / (320.0f / 180.0f)) / 2;
    EXPECT_NEAR(u0, cut, 0.01f);
    EXPECT_NEAR(u1, 1 - cut, 0.01f);
    const Harness_Text* duration = harness_find_text(h, "12:34");
    const Harness_Text* badge = harness_find_text(h, "4K");
    ASSERT_TRUE(duration && badge);
    EXPECT_EQ(duration->font, theme_font_mono);
    EXPECT_EQ(badge->font, theme_font_bold);
    EXPECT_EQ(badge->color, IM_COL32(0xF1, 0xF5, 0xF9, 0xFF));
    // Both labels share the picture, and the badge has to end before the duration begins or they
    // would overlap.
    EXPECT_LT(badge->max.x, duration->min.x);
}

struct Placeholder_Case {
    const char* name;
    // The key that is asked for. The entry itself is stored under "k" in each row, so "other" and
    // the empty key both miss it.
    const char* key;
    Thumb_State state;
    uint32_t texture;
    int width, height;
};

class Thumbnail_Placeholder : public Widgets, public ::testing::WithParamInterface<Placeholder_Case> {};

TEST_P(Thumbnail_Placeholder, ShowsThePlayBadgeInsteadOfAPicture) {
    const Placeholder_Case& c = GetParam();
    Thumbnail_Cache cache;
    put_entry(cache, "k", c.state, c.texture, c.width, c.height);
    // Null duration and badge pointers mean that no label is wanted, so the widget must accept
    // them.
    harness_frame(h, [&] { ui_thumbnail(cache, c.key, {100, 100}, {260, 190}, 1.0f, nullptr, nullptr, {}, false); });
    EXPECT_EQ(count_texture(h, 7), 0);
    EXPECT_GT(harness_count_color(h, rgba({0.114f, 0.129f, 0.176f, 1})), 0);
    EXPECT_GT(harness_count_color(h, IM_COL32(0x64, 0x74, 0x8B, 0xFF)), 0);  // play triangle
    EXPECT_GT(harness_count_color(h, IM_COL32(0x3B, 0x44, 0x59, 0xFF)), 0);  // ring
}

// Each row breaks one condition for drawing a picture: a nonzero size, a texture, the Ready state
// or a matching key. Texture 7 is given wherever possible, so drawing it by mistake would be
// counted.
INSTANTIATE_TEST_SUITE_P(Entries, Thumbnail_Placeholder,
                         ::testing::Values(Placeholder_Case{"zero_width", "k", Thumb_State::Ready, 7, 0, 180},
                                           Placeholder_Case{"no_texture", "k", Thumb_State::Ready, 0, 320, 180},
                                           Placeholder_Case{"failed", "k", Thumb_State::Failed, 7, 320, 180},
                                           Placeholder_Case{"unknown_key", "other", Thumb_State::Ready, 7, 320, 180},
                                           Placeholder_Case{"empty_key", "", Thumb_State::Ready, 7, 320, 180}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Widgets, LoadingThumbnailBreathes) {
    Thumbnail_Cache cache;
    put_entry(cache, "k", Thumb_State::Queued, 0, 0, 0);
    // At t = 0.25 the pulse is sin(1), about 0.84, far enough from the trough to give a colour
    // other than the still placeholder.
    h.options.delta_time = 0.25f;  // sin(4t) away from its trough
    harness_frame(h, [&] { ui_thumbnail(cache, "k", {100, 100}, {260, 190}, 1.0f, nullptr, nullptr, {}, false); });
    // The steady background colour must be absent, which tells a breathing placeholder from the
    // still one checked in the test above.
    EXPECT_EQ(harness_count_color(h, rgba({0.114f, 0.129f, 0.176f, 1})), 0);
}

// ---- Text fitting -------------------------------------------------------------------------------

bool complete_utf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        // The lead byte gives the length: EA, the first byte of a Hangul syllable, masks to E0 and
        // so means 3 bytes. A continuation byte or an invalid lead gives 0, which is rejected just
        // below together with a character cut off at the end.
        size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        for (size_t k = 1; k < len; k++)
            if ((s[i + k] & 0xC0) != 0x80) return false;
        i += len;
    }
    return true;
}

TEST_F(Widgets, TruncationCases) {
    harness_frame(h, [&] {
        auto w = [](const char* t) { return ImGui::CalcTextSize(t).x; };
        const float e = w("...");
        EXPECT_EQ(ui_truncate_text_to_width("", 100), "");
        // Widths of 12 and below give only the dots, even for a single letter. The loops in the
        // next two tests therefore start at 13.
        EXPECT_EQ(ui_truncate_text_to_width("a", 12), "...");
        EXPECT_EQ(ui_truncate_text_to_width("a", 11), "...");
        EXPECT_EQ(ui_truncate_text_to_width("Hello", 500), "Hello");
        EXPECT_EQ(ui_truncate_text_to_width("WWWW", e + w("W") - 0.5f), "...");
        // The limit is a quarter pixel short of "ab c", so "ab " is the longest prefix that fits.
        // Its trailing space is then dropped, giving "ab...".
        EXPECT_EQ(ui_truncate_text_to_width("ab cdefgh", e + w("ab c") - 0.25f), "ab...");
        // The same with the ideographic space U+3000, which is three bytes long and is trimmed as
        // one character. The literal is split because the c after \x80 would otherwise be read as
        // another hex digit.
        EXPECT_EQ(ui_truncate_text_to_width("ab\xE3\x80\x80" "cdefgh", e + w("ab\xE3\x80\x80" "c") - 0.25f), "ab...");
        EXPECT_EQ(ui_truncate_text_to_width("   xyz", e + w("   x") - 0.25f), "...");
        // The limit is a quarter pixel more than needed, so all three syllables stay. Each takes
        // three bytes, so cutting by bytes would show here.
        EXPECT_EQ(ui_truncate_text_to_width("가나다라마바사", e + w("가나다") + 0.25f), "가나다...");
    });
}

TEST_F(Widgets, TruncationNeverSplitsACharacterAndAlwaysFits) {
    const char* text = "Résumé 한국어 video — ünïcödé title";
    harness_frame(h, [&] {
        float full = ImGui::CalcTextSize(text).x;
        float e = ImGui::CalcTextSize("...").x;
        for (float max = 13; max < full; max += 1) {
            std::string out = ui_truncate_text_to_width(text, max);
            ASSERT_GE(out.size(), 3u);
            ASSERT_EQ(out.substr(out.size() - 3), "...") << max;
            std::string prefix = out.substr(0, out.size() - 3);
            EXPECT_TRUE(complete_utf8(prefix)) << max;
            // rfind with position 0 can match only at the start, so this tests that the result
            // begins the original text.
            EXPECT_EQ(std::string(text).rfind(prefix, 0), 0u) << max;
            // The prefix may use what the dots leave over, but that room is never counted as less
            // than 4 pixels. If max is only 1 pixel more than the dots, a prefix up to 4 pixels
            // wide still passes.
            EXPECT_LE(ImGui::CalcTextSize(prefix.c_str()).x, std::max(max - e, 4.0f)) << max;
        }
        // A limit of exactly the full width returns the text unchanged, so the comparison in the
        // function has to include equality.
        EXPECT_EQ(ui_truncate_text_to_width(text, full), text);
    });
}

TEST_F(Widgets, TruncationCountsAnUndecodableByteAsOneCharacter) {
    harness_frame(h, [&] {
        // FF and FE cannot occur in UTF-8. The text itself is therefore not valid, so this test
        // checks only the dots and the prefix, not complete_utf8.
        const char* text = "ab\xFF\xFE" "cdefghijklmnop";
        for (float max = 13; max < 200; max += 1) {
            std::string out = ui_truncate_text_to_width(text, max);
            // From the first width at which the whole text fits there are no dots to look for, so
            // the loop ends.
            if (out == text) break;
            ASSERT_EQ(out.substr(out.size() - 3), "...");
            EXPECT_EQ(std::string(text).rfind(out.substr(0, out.size() - 3), 0), 0u);
        }
    });
}

// ---- Icons --------------------------------------------------------------------------------------

TEST_F(Widgets, EveryIconDrawsAndNothingElseDoes) {
    const ImVec4 red{1, 0, 0, 1};
    // Starts at 1 and leaves Ui_Icon::None to the second half. A newly added icon is covered
    // without a change here, as long as it is numbered below Ui_Icon_Count.
    for (int icon = 1; icon < Ui_Icon_Count; icon++) {
        harness_frame(h, [&] { ui_draw_icon(ImGui::GetWindowDrawList(), (Ui_Icon)icon, {100, 100}, 28, red); });
        ImVec2 lo, hi;
        ASSERT_TRUE(harness_color_bounds(h, IM_COL32(255, 0, 0, 255), &lo, &hi)) << "icon " << icon;
        // Every shape stays inside the icon's box (strokes may reach a little past half the size).
        EXPECT_GE(lo.x, 100 - 28 * 0.6f) << icon;
        EXPECT_LE(hi.x, 100 + 28 * 0.6f) << icon;
        EXPECT_GE(lo.y, 100 - 28 * 0.6f) << icon;
        EXPECT_LE(hi.y, 100 + 28 * 0.6f) << icon;
    }
    // All four calls share one frame, so a single count of zero covers them: None, a number past
    // the end, a negative one and a null draw list must each return without drawing.
    harness_frame(h, [&] {
        ui_draw_icon(ImGui::GetWindowDrawList(), Ui_Icon::None, {100, 100}, 28, red);
        ui_draw_icon(ImGui::GetWindowDrawList(), (Ui_Icon)99, {100, 100}, 28, red);
        ui_draw_icon(ImGui::GetWindowDrawList(), (Ui_Icon)-1, {100, 100}, 28, red);
        ui_draw_icon(nullptr, Ui_Icon::Play, {100, 100}, 28, red);
    });
    EXPECT_EQ(harness_count_color(h, IM_COL32(255, 0, 0, 255)), 0);
}

TEST_F(Widgets, ButtonIconUsesTheTextColourAtFourteenUnits) {
    float label_w = 0;
    harness_frame(h, [&] {
        label_w = ImGui::CalcTextSize("Play").x;
        ui_button("##Play", "Play", Ui_Icon::Stop, {}, 2.0f, Button_Style::Neutral);
    });
    const Harness_Item* item = harness_item(h, "##Play");
    ASSERT_NE(item, nullptr);
    // At scale 2 the padding is 24 on each side, the icon 14 x 2 = 28 and the gap 6 x 2 = 12. The
    // label width comes from the current font and is not scaled again.
    EXPECT_FLOAT_EQ(item->size().x, 2 * 24 + 28 + 12 + label_w);
    ImVec2 lo, hi;
    // Glyphs are not shapes, so the stop square is the only shape in the text colour: 0.58 x 28 px,
    // centred 24 + 14 px from the left edge.
    ASSERT_TRUE(harness_color_bounds(h, rgba(light), &lo, &hi));
    EXPECT_NEAR((lo.x + hi.x) / 2, item->min.x + 24 + 14, 0.5f);
    EXPECT_NEAR(hi.x - lo.x, 0.58f * 28, 1.01f);
}

}  // namespace
