// Headless frames for the UI benchmarks: an ImGui context with the theme's fonts and style at
// scale 1 on a 1340 x 900 display, and one whole frame (NewFrame .. Render) of a root window whose
// contents the benchmark draws.
#pragma once
#include <imgui.h>

#include "libs/imgui/imgui_texture.h"
#include "theme.h"

namespace vantle {

struct Bench_Imgui {
    ImGuiContext* ctx = nullptr;
    Bench_Imgui() {
        ctx = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1340, 900);
        io.DeltaTime = 1.0f / 60.0f;
        io.IniFilename = nullptr;
        theme_build_font_atlas(1.0f);
        io.Fonts->SetTexID(imgui_texture_id(1));
        theme_apply_style(1.0f);
    }
    ~Bench_Imgui() { ImGui::DestroyContext(ctx); }
    Bench_Imgui(const Bench_Imgui&) = delete;
    Bench_Imgui& operator=(const Bench_Imgui&) = delete;
};

template <class Draw>
void bench_ui_frame(Draw&& draw) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("##BenchRoot", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    draw();
    ImGui::End();
    ImGui::Render();
}

}  // namespace vantle
