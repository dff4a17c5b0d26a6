// The ImGui version layer and the harness itself: wrappers reporting to the probe, keys read by
// scancode, the text-field release, child flags, and the harness's own reading of frames.
#include <gtest/gtest.h>

#include <cstring>

#include "harness.h"
#include "libs/imgui/imgui_layer.h"
#include "ui_widgets.h"

namespace {

using namespace vantle;

// Starts the harness for each test. The tests pass a drawing callback to the harness helpers,
// which run it once per frame; widget state sits in locals captured by reference, so it survives
// from frame to frame.
class Layer : public ::testing::Test {
protected:
    Ui_Harness h;
    void SetUp() override {
        Harness_Options o;
        o.real_fonts = false;  // nothing here draws Hangul
        harness_init(h, o);
    }
};

// Draws one widget of each kind, checks what the probe recorded, then operates them through those
// records.
TEST_F(Layer, CheckboxComboSliderSelectableAndTabsReportToTheProbe) {
    bool check = false;
    int choice = 0;
    float slider = 1.0f;
    bool selected = false;
    const char* items[] = {"One", "Two", "Three"};
    auto draw = [&] {
        imgui_checkbox("Embed thumbnail##OptThumb", &check);
        imgui_combo("##Browser", &choice, items, 3);
        imgui_slider_float("##Scale", &slider, 0.75f, 2.0f, "%.2f");
        // The selectable receives its state by value and returns whether it was clicked, so the
        // caller does the toggling.
        if (imgui_selectable("Row##Sel", selected)) selected = !selected;
        if (imgui_begin_tab_bar("##Tabs")) {
            // After ### the visible text no longer counts towards the ID, so the caption can
            // change without the tab losing its identity. An end call belongs only to a begin that
            // returned true.
            if (imgui_begin_tab_item("General###TabGeneral")) imgui_end_tab_item();
            if (imgui_begin_tab_item("Engines###TabEngines")) imgui_end_tab_item();
            imgui_end_tab_bar();
        }
    };
    // Tab bars lay their tabs out at the end of a frame: rectangles are known from the second frame.
    harness_frames(h, 2, draw);
    for (const char* id : {"##OptThumb", "##Browser", "##Scale", "##Sel", "###TabGeneral", "###TabEngines"}) {
        const Harness_Item* item = harness_item(h, id);
        ASSERT_NE(item, nullptr) << id;
        EXPECT_GT(item->size().x, 0) << id;
        EXPECT_GT(item->size().y, 0) << id;
        EXPECT_EQ(item->window, "##HarnessRoot") << id;
    }
    // The loop above has already asserted that these items exist, so the pointers are used
    // directly.
    EXPECT_EQ(harness_item(h, "##OptThumb")->kind, Probe_Kind::Checkbox);
    EXPECT_EQ(harness_item(h, "##Browser")->kind, Probe_Kind::Combo);
    EXPECT_TRUE(harness_item(h, "###TabGeneral")->result);  // the first tab is open
    EXPECT_FALSE(harness_item(h, "###TabEngines")->result);

    EXPECT_TRUE(harness_click(h, "##OptThumb", draw));
    EXPECT_TRUE(check);
    EXPECT_TRUE(harness_click(h, "##Sel", draw));
    EXPECT_TRUE(selected);
    harness_click(h, "###TabEngines", draw);
    // A tab bar applies a clicked tab at its next layout, so one more frame is needed before the
    // result is read.
    harness_frame(h, draw);
    EXPECT_TRUE(harness_item(h, "###TabEngines")->result);

    // Open the combo, then pick the third entry from its popup.
    harness_click(h, "##Browser", draw);
    ASSERT_TRUE(harness_item(h, "##Browser")->result);
    harness_frame(h, draw);  // a new popup is measured in its first frame and placed in the next
    const Harness_Item* three = harness_item(h, "Three");
    ASSERT_NE(three, nullptr);
    // Entries of an open combo belong to the popup's own window, so their owner differs from the
    // root.
    EXPECT_NE(three->window, "##HarnessRoot");
    harness_click(h, "Three", draw);
    // The index counts from zero, so the third entry is 2.
    EXPECT_EQ(choice, 2);
}

// An active ImGui text field edits a private copy of its text. The test shows that a change made
// by code stays invisible until the field is released.
TEST_F(Layer, TypingIntoATextFieldAndReleasingItForANewText) {
    char buf[64] = "";
    auto draw = [&] { imgui_input_text_with_hint("##MainUrlInput", "Paste a link", buf, sizeof buf); };
    harness_frame(h, draw);
    EXPECT_NE(harness_find_text(h, "Paste a link"), nullptr);
    harness_click(h, "##MainUrlInput", draw);
    EXPECT_TRUE(imgui_any_text_field_active());
    // Takes no drawing callback, so the characters can reach the field no earlier than the next
    // frame.
    harness_type(h, "abc");
    harness_frame(h, draw);
    EXPECT_STREQ(buf, "abc");
    EXPECT_TRUE(harness_item(h, "##MainUrlInput")->active);

    // Code replaces the text while the field is active: the field keeps showing its own copy...
    std::strcpy(buf, "https://example.invalid/x");
    harness_frame(h, draw);
    EXPECT_EQ(harness_find_text(h, "https://example.invalid/x"), nullptr);
    // ...until it is released.
    std::strcpy(buf, "https://example.invalid/x");
    // The text is written again just before this call because an active field can put its own copy
    // back into the buffer. Once released, the field starts over from the buffer.
    imgui_release_active_text_field();
    harness_frame(h, draw);
    EXPECT_FALSE(imgui_any_text_field_active());
    EXPECT_NE(harness_find_text(h, "https://example.invalid/x"), nullptr);
    // Releasing must not write the old "abc" over the new text.
    EXPECT_STREQ(buf, "https://example.invalid/x");
}

// Releasing the inactive field must do nothing; releasing the active one must end the editing. The
// IDs come from the probe records, since they depend on the enclosing window.
TEST_F(Layer, ReleaseByIdLeavesOtherFieldsAlone) {
    char a[16] = "", b[16] = "";
    auto draw = [&] {
        imgui_input_text("##A", a, sizeof a);
        imgui_input_text("##B", b, sizeof b);
    };
    harness_click(h, "##A", draw);
    ImGuiID a_id = harness_item(h, "##A")->id, b_id = harness_item(h, "##B")->id;
    imgui_release_text_field(b_id);
    EXPECT_TRUE(imgui_any_text_field_active());
    imgui_release_text_field(a_id);
    EXPECT_FALSE(imgui_any_text_field_active());
}

// One row pairs a key of the layer with the SDL scancode that has to trigger it.
struct Key_Case {
    const char* name;
    Ui_Key key;
    int scancode;
};

// Layer already derives from testing::Test, so just the parameter interface is added;
// TestWithParam would bring in a second Test base.
class Keys : public Layer, public ::testing::WithParamInterface<Key_Case> {};

TEST_P(Keys, PressedByItsScancodeOnly) {
    const Key_Case& c = GetParam();
    int presses = 0;
    // Adds up over all frames of the tap. Repeat is off, so a key held for several frames still
    // counts once.
    auto draw = [&] { presses += imgui_key_pressed(c.key, false); };
    harness_key_tap(h, c.scancode, draw);
    EXPECT_EQ(presses, 1);
    // ImGuiKey_Escape's enum value is the K key's scancode: a K press must not read as Escape.
    presses = 0;
    // K is not in the table below, so this must stay at zero for every row, not just for Escape.
    harness_key_tap(h, SDL_SCANCODE_K, draw);
    EXPECT_EQ(presses, 0);
}

// Main Enter and keypad Enter have separate scancodes and therefore separate rows. The names
// become test name suffixes.
INSTANTIATE_TEST_SUITE_P(Table, Keys,
                         ::testing::Values(Key_Case{"escape", Ui_Key::Escape, SDL_SCANCODE_ESCAPE},
                                           Key_Case{"enter", Ui_Key::Enter, SDL_SCANCODE_RETURN},
                                           Key_Case{"keypad_enter", Ui_Key::Keypad_Enter, SDL_SCANCODE_KP_ENTER},
                                           Key_Case{"v", Ui_Key::V, SDL_SCANCODE_V},
                                           Key_Case{"equal", Ui_Key::Equal, SDL_SCANCODE_EQUALS},
                                           Key_Case{"minus", Ui_Key::Minus, SDL_SCANCODE_MINUS},
                                           Key_Case{"keypad_plus", Ui_Key::Keypad_Add, SDL_SCANCODE_KP_PLUS},
                                           Key_Case{"zero", Ui_Key::Key_0, SDL_SCANCODE_0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Layer, ModifiersReachTheIoRecord) {
    bool ctrl_shift_v = false;
    auto draw = [&] {
        ImGuiIO& io = ImGui::GetIO();
        if (io.KeyCtrl && io.KeyShift && imgui_key_pressed(Ui_Key::V, false)) ctrl_shift_v = true;
    };
    // The modifiers are held before the tap and let go after it, so they are down in the frame
    // that sees V pressed.
    harness_mods(h, true, true);
    harness_key_tap(h, SDL_SCANCODE_V, draw);
    harness_mods(h, false, false);
    EXPECT_TRUE(ctrl_shift_v);
}

TEST_F(Layer, ChildFlagsAndChildReport) {
    auto draw = [&] {
        if (imgui_begin_child("##Body", ImVec2(300, 200), Ui_Child_Borders | Ui_Child_Always_Use_Window_Padding))
            ImGui::TextUnformatted("inside");
        // ImGui requires the end call whatever begin returned, so it stands outside the condition.
        imgui_end_child();
    };
    harness_frame(h, draw);
    const Harness_Item* child = harness_item(h, "##Body");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->kind, Probe_Kind::Child);
    EXPECT_FLOAT_EQ(child->size().x, 300);
    const Harness_Text* t = harness_find_text(h, "inside");
    ASSERT_NE(t, nullptr);
    // The text must start at least one window padding inside the child's left edge; half a pixel
    // is allowed for rounding.
    EXPECT_GE(t->origin.x, child->min.x + ImGui::GetStyle().WindowPadding.x - 0.5f);
}

// Callers pop by the number of pushes they wrote, so a push for a colour without a slot still has
// to add one entry; otherwise the pop of two would remove one too many.
TEST_F(Layer, PushingAColourThatOldImGuiLacksKeepsThePopCount) {
    harness_frame(h, [&] {
        imgui_push_style_color(Ui_Col::TextLink, ImVec4(1, 0, 0, 1));
        imgui_push_style_color(Ui_Col::TabSelected, ImVec4(0, 1, 0, 1));
        // Reading green back shows that the second push reached its own slot after the first had
        // none.
        EXPECT_FLOAT_EQ(ImGui::GetStyleColorVec4(ImGuiCol_TabActive).y, 1);
        ImGui::PopStyleColor(2);
    });
}

// ---- The harness itself -----------------------------------------------------------------------

TEST_F(Layer, WithoutAProbeWidgetsStillWorkAndNothingIsRecorded) {
    // Done after the fixture's initialisation, so it takes away the probe before any frame is
    // drawn.
    probe_install(nullptr);
    bool clicked = false;
    // The |= keeps a click seen in one frame from being erased by the following ones.
    auto draw = [&] { clicked |= ui_button("##Quiet", "Quiet", Ui_Icon::None, {}, 1.0f); };
    harness_frame(h, draw);
    EXPECT_TRUE(h.items.empty());
    EXPECT_NE(harness_find_text(h, "Quiet"), nullptr);  // output is read from the draw lists
    // Nothing is recorded to look up by name, so the click goes to a fixed point that has to lie
    // on the button near the window's top left.
    harness_click_at(h, ImVec2(30, 20), draw);
    EXPECT_TRUE(clicked);
}

TEST_F(Layer, FindsItemsByFullLabelOrHiddenSuffix) {
    auto draw = [&] {
        ui_button("Clear done##QClearDone", "Clear done", Ui_Icon::Trash, {}, 1.0f);
        // The pushed number enters the ID, so two buttons with the same label remain distinct.
        ImGui::PushID(1);
        ui_button("##Row", "Row 1", Ui_Icon::None, {}, 1.0f);
        ImGui::PopID();
        ImGui::PushID(2);
        ui_button("##Row", "Row 2", Ui_Icon::None, {}, 1.0f);
        ImGui::PopID();
    };
    harness_frame(h, draw);
    EXPECT_NE(harness_item(h, "##QClearDone"), nullptr);
    EXPECT_NE(harness_item(h, "Clear done##QClearDone"), nullptr);
    // The visible part alone does not match, and neither does a mere beginning of the suffix, as
    // the next check shows.
    EXPECT_EQ(harness_item(h, "Clear done"), nullptr);
    EXPECT_EQ(harness_item(h, "##QClear"), nullptr);
    auto rows = harness_items(h, "##Row");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(rows[0]->id, rows[1]->id);
    // The matches come in drawing order: the first ends higher up than the second.
    EXPECT_LT(rows[0]->max.y, rows[1]->max.y);
}

TEST_F(Layer, ReadsTextsWithSpacesColoursAndOwners) {
    // Two frames: a tooltip sizes itself in its first frame and shows in the second.
    harness_frames(h, 2, [&] {
        ImGui::TextColored(ImVec4(1, 0, 0, 1), "Two  spaces here");
        // A line break splits the text, so the harness lists two entries that are found
        // separately.
        ImGui::TextUnformatted("line one\nline two");
        ImGui::SetTooltip("A tip");
    });
    const Harness_Text* t = harness_find_text(h, "Two  spaces here");
    ASSERT_NE(t, nullptr);
    // The float colour turns into bytes in the draw list: 1.0 becomes 255.
    EXPECT_EQ(t->color, IM_COL32(255, 0, 0, 255));
    EXPECT_EQ(t->window, "##HarnessRoot");
    EXPECT_NE(harness_find_text(h, "line one"), nullptr);
    EXPECT_NE(harness_find_text(h, "line two"), nullptr);
    EXPECT_EQ(harness_tooltip_text(h), "A tip");
    // This is the name ImGui gives to its first tooltip window.
    EXPECT_TRUE(harness_window_active(h, "##Tooltip_00"));
}

TEST_F(Layer, DisplaySizeTimeStepAndWheel) {
    // The options are changed after initialisation and must take effect at the next frame.
    h.options.width = 640;
    h.options.height = 480;
    h.options.delta_time = 0.5f;
    float wheel = 0;
    // One wheel movement belongs to one frame: the first sees -2 and the second 0.
    harness_mouse_wheel(h, -2);
    harness_frame(h, [&] { wheel = ImGui::GetIO().MouseWheel; });
    EXPECT_FLOAT_EQ(ImGui::GetIO().DisplaySize.x, 640);
    EXPECT_FLOAT_EQ(ImGui::GetIO().DeltaTime, 0.5f);
    EXPECT_FLOAT_EQ(wheel, -2);
    harness_frame(h, [&] { wheel = ImGui::GetIO().MouseWheel; });
    EXPECT_FLOAT_EQ(wheel, 0);
    // Two frames of 0.5 seconds make 1.0, which also shows that no earlier frame had advanced the
    // clock.
    EXPECT_NEAR(ImGui::GetTime(), 1.0, 1e-6);
}

TEST_F(Layer, DoubleClickDragAndTextsInsideAnItem) {
    int double_clicks = 0;
    float value = 0.0f;
    auto draw = [&] {
        ui_button("##Card", "Open file", Ui_Icon::Play, {200, 40}, 1.0f);
        // IsItemHovered refers to the item drawn last, so this line must stay between the button
        // and the slider.
        if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(0)) double_clicks++;
        imgui_slider_float("##Vol", &value, 0.0f, 1.0f);
    };
    ASSERT_TRUE(harness_double_click(h, "##Card", draw));
    EXPECT_EQ(double_clicks, 1);
    EXPECT_EQ(harness_item_text(h, "##Card"), "Open file");
    // An unknown ID gives an empty text instead of an error.
    EXPECT_EQ(harness_item_text(h, "##Nothing"), "");
    const Harness_Item* slider = harness_item(h, "##Vol");
    ASSERT_NE(slider, nullptr);
    // The drag ends 50 pixels beyond the right edge, so the value has to stop at the maximum of 1.
    // The coordinates are worked out before the call draws new frames.
    harness_drag(h, ImVec2(slider->min.x + 2, slider->center().y), ImVec2(slider->max.x + 50, slider->center().y), draw);
    EXPECT_FLOAT_EQ(value, 1.0f);
}

// Copying and pasting both go through the harness's string, so the tests neither change nor depend
// on the desktop clipboard.
TEST_F(Layer, ClipboardStaysInTheHarness) {
    harness_frame(h, [&] { ImGui::SetClipboardText("copied"); });
    EXPECT_EQ(h.clipboard, "copied");
    h.clipboard = "pasted";
    std::string got;
    // The returned pointer is copied into a string at once, so the check does not depend on how
    // long it stays valid.
    harness_frame(h, [&] { got = ImGui::GetClipboardText(); });
    EXPECT_EQ(got, "pasted");
}

}  // namespace
