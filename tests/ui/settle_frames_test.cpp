// When the UI library needs one more frame: a popup opened this frame is hidden while it measures
// itself, a tooltip whose text grew still has the old text's size; the next frame settles both,
// and a frame that changes nothing of the kind needs none.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "harness.h"
#include "libs/imgui/imgui_settle.h"

namespace vantle {
namespace {

TEST(ImguiSettle, OneMoreFrameAfterAPopupOpensOrATooltipsTextChanges) {
    Ui_Harness h;
    Harness_Options options;
    options.real_fonts = false;
    harness_init(h, options);
    std::string tip = "short";
    bool open_popup = false;
    bool tooltip = false;
    const Harness_Draw draw = [&] {
        ImGui::Text("the window");
        if (tooltip) {
            ImGui::BeginTooltip();
            ImGui::TextUnformatted(tip.c_str());
            ImGui::EndTooltip();
        }
        if (open_popup) {
            ImGui::OpenPopup("##menu");
            open_popup = false;
        }
        if (ImGui::BeginPopup("##menu")) {
            ImGui::Text("an entry");
            ImGui::EndPopup();
        }
    };
    struct Step {
        const char* name;
        std::function<void()> change;
        bool unsettled_then, unsettled_after;  // after the changing frame, after the one after it
    } steps[] = {
        {"nothing changes", [] {}, false, false},
        {"a tooltip appears", [&] { tooltip = true; }, true, false},
        {"its text grows", [&] { tip = "a much longer tooltip text than before"; }, true, false},
        {"its text stays", [] {}, false, false},
        {"a popup opens", [&] { open_popup = true; }, true, false},
    };
    harness_frames(h, 3, draw);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        harness_frame(h, draw);
        EXPECT_EQ(imgui_windows_unsettled(), step.unsettled_then);
        harness_frame(h, draw);
        EXPECT_EQ(imgui_windows_unsettled(), step.unsettled_after);
    }
}

}  // namespace
}  // namespace vantle
