// Which parts of a frame's large fills are left out, from the UI library's own geometry (smoothed
// rounded fills with their fringes), without a GPU: a fill is left out only under a later fill
// that is opaque, of one colour, on the atlas's white texel and within its own clip, and only when
// that hides most of it; what shows of it is a few disjoint rectangles that hold every pixel no
// later cover hides. That the pixels then
// come out the same is the window test's (tests/e2e/renderer_test.cpp).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gl_occlusion.h"
#include "harness.h"

namespace vantle {
namespace {

constexpr int W = 400, H = 300;
constexpr ImU32 k_back = IM_COL32(14, 16, 21, 255);
constexpr ImU32 k_card = IM_COL32(40, 44, 52, 255);

struct Occlusion_Test : ::testing::Test {
    Ui_Harness h;
    Gl_Occlusion plan;

    void SetUp() override {
        Harness_Options options;
        options.width = W;
        options.height = H;
        options.real_fonts = false;
        options.root_window = false;
        harness_init(h, options);
    }

    // One frame of `draw` on the foreground list, planned.
    void frame(const std::function<void(ImDrawList*)>& draw, bool white_opaque = true) {
        harness_frame(h, [&] { draw(ImGui::GetForegroundDrawList()); });
        const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
        gl_occlusion_plan(plan, *ImGui::GetDrawData(), W, H, atlas->TexID, atlas->TexUvWhitePixel, white_opaque);
    }

    // The planned fill whose bounds hold (x, y) and start at (x0, y0) give or take its pixel of slack.
    const Gl_Occlusion_Run* run_at(int x0, int y0) const {
        for (const Gl_Occlusion_Run& r : plan.runs)
            if (std::abs(r.bounds.x0 - x0) <= 1 && std::abs(r.bounds.y0 - y0) <= 1) return &r;
        return nullptr;
    }

    // Whether the fill starting at (x0, y0) is drawn at pixel (x, y): a fill not in the plan is drawn whole.
    bool drawn(int x0, int y0, int x, int y) const {
        const Gl_Occlusion_Run* r = run_at(x0, y0);
        if (!r) return true;
        for (int p = r->first_piece; p < r->first_piece + r->piece_count; ++p) {
            const Gl_Damage_Rect& c = plan.pieces[size_t(p)];
            if (x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1) return true;
        }
        return false;
    }
};

// The background fill over the whole display, then whatever the case draws over it.
void background(ImDrawList* dl) { dl->AddRectFilled(ImVec2(0, 0), ImVec2(W, H), k_back); }

TEST_F(Occlusion_Test, ALaterFillHidesWhatIsUnderItOnlyWhenItReplacesIt) {
    struct Case {
        const char* name;
        std::function<void(ImDrawList*)> over;  // drawn over the background
        bool hides_middle;                      // the background at (200, 150) is left out
    } cases[] = {
        {"an opaque rounded card", [](ImDrawList* dl) { dl->AddRectFilled({20, 20}, {380, 280}, k_card, 8.0f); }, true},
        {"an opaque circle", [](ImDrawList* dl) { dl->AddCircleFilled({200, 150}, 200.0f, k_card, 64); }, true},
        {"a card hiding less than half", [](ImDrawList* dl) { dl->AddRectFilled({60, 60}, {340, 240}, k_card); }, false},
        {"a see-through card", [](ImDrawList* dl) { dl->AddRectFilled({20, 20}, {380, 280}, IM_COL32(40, 44, 52, 254)); }, false},
        {"a picture", [](ImDrawList* dl) { dl->AddImage(ImTextureID(intptr_t(77)), {20, 20}, {380, 280}); }, false},
        {"an opaque fill through another texture",
         [](ImDrawList* dl) {
             dl->PushTextureID(ImTextureID(intptr_t(77)));
             dl->AddRectFilled({20, 20}, {380, 280}, k_card);
             dl->PopTextureID();
         },
         false},
        {"a gradient", [](ImDrawList* dl) { dl->AddRectFilledMultiColor({20, 20}, {380, 280}, k_card, k_card, k_back, k_back); }, false},
        {"an outline only", [](ImDrawList* dl) { dl->AddRect({20, 20}, {380, 280}, k_card, 8.0f, 0, 60.0f); }, false},
        {"a card clipped away from the middle",
         [](ImDrawList* dl) {
             dl->PushClipRect({50, 50}, {120, 120});
             dl->AddRectFilled({0, 0}, {W, H}, k_card);
             dl->PopClipRect();
         },
         false},
        {"nothing", [](ImDrawList*) {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frame([&](ImDrawList* dl) {
            background(dl);
            c.over(dl);
        });
        EXPECT_EQ(!drawn(0, 0, 200, 150), c.hides_middle);
        EXPECT_TRUE(drawn(0, 0, 5, 5)) << "outside every cover";
    }
}

TEST_F(Occlusion_Test, TheCoverIsTheFillsInsideWithinItsClip) {
    frame([](ImDrawList* dl) {
        background(dl);
        dl->AddRectFilled({50, 50}, {390, 290}, k_card, 12.0f);
        dl->PushClipRect({0, 0}, {100, 300});
        dl->AddRectFilled({60, 10}, {390, 45}, k_card);
        dl->PopClipRect();
    });
    EXPECT_FALSE(drawn(0, 0, 200, 150));
    EXPECT_FALSE(drawn(0, 0, 60, 150)) << "inside the card's straight edge";
    EXPECT_TRUE(drawn(0, 0, 50, 150)) << "the card's smoothed rim lets the background through";
    EXPECT_TRUE(drawn(0, 0, 51, 51)) << "the rounded corner does not cover its square";
    EXPECT_FALSE(drawn(0, 0, 80, 30)) << "the strip inside its clip";
    EXPECT_TRUE(drawn(0, 0, 200, 30)) << "the strip past its clip";
}

TEST_F(Occlusion_Test, OnlyLaterFillsHideAndNothingWithoutAnOpaqueWhiteOrWithCallbacks) {
    frame([](ImDrawList* dl) {
        dl->AddRectFilled({50, 50}, {350, 250}, k_card);
        background(dl);
    });
    EXPECT_TRUE(drawn(0, 0, 200, 150)) << "a cover drawn before the fill";

    frame([](ImDrawList* dl) {
        background(dl);
        dl->AddRectFilled({50, 50}, {350, 250}, k_card);
    }, false);
    EXPECT_TRUE(plan.runs.empty()) << "an atlas whose white texel lets the background through";
    EXPECT_TRUE(plan.occluders.empty());

    frame([](ImDrawList* dl) {
        background(dl);
        dl->AddCallback([](const ImDrawList*, const ImDrawCmd*) {}, nullptr);
        dl->AddRectFilled({50, 50}, {350, 250}, k_card);
    });
    EXPECT_TRUE(plan.runs.empty()) << "a callback may draw anything";
}

TEST_F(Occlusion_Test, AFillWhollyCoveredIsLeftOutAndOneUncoveredIsNotPlanned) {
    frame([](ImDrawList* dl) {
        dl->AddRectFilled({50, 50}, {350, 250}, IM_COL32(90, 20, 20, 255), 6.0f);
        background(dl);
    });
    const Gl_Occlusion_Run* hidden = run_at(49, 49);
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->piece_count, 0);
    EXPECT_EQ(run_at(-1, -1), nullptr) << "the background on top is drawn as it is";
}

// Many covers, one of them large: the visible part stays within the piece limit, its pieces never overlap (a
// see-through fill drawn twice would blend twice) and together hold every pixel no cover hides.
TEST_F(Occlusion_Test, ManyCoversGiveFewDisjointPiecesThatHoldEverythingVisible) {
    std::vector<Gl_Damage_Rect> squares{{20, 20, 310, 250}};  // one large: the fill is mostly hidden
    for (int i = 0; i < 60; ++i) {
        const int x = 10 + (i * 37) % 340, y = 10 + (i * 53) % 250;
        squares.push_back({x, y, x + 40, y + 32});
    }
    frame([&](ImDrawList* dl) {
        dl->AddRectFilled({0, 0}, {W, H}, IM_COL32(250, 250, 250, 120));  // see-through, under all
        for (const Gl_Damage_Rect& s : squares)
            dl->AddRectFilled(ImVec2(float(s.x0), float(s.y0)), ImVec2(float(s.x1), float(s.y1)), k_card);
    });
    const Gl_Occlusion_Run* run = run_at(-1, -1);
    ASSERT_NE(run, nullptr);
    EXPECT_LE(run->piece_count, gl_occlusion_max_pieces);
    EXPECT_GT(run->piece_count, 1);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            int holders = 0;
            for (int p = run->first_piece; p < run->first_piece + run->piece_count; ++p) {
                const Gl_Damage_Rect& c = plan.pieces[size_t(p)];
                holders += x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
            }
            bool covered = false;
            for (const Gl_Damage_Rect& s : squares) {
                if (x >= s.x0 && x < s.x1 && y >= s.y0 && y < s.y1) covered = true;
            }
            ASSERT_LE(holders, 1) << x << "," << y;
            if (!covered) {
                ASSERT_EQ(holders, 1) << x << "," << y;
            }
        }
    std::vector<Gl_Damage_Rect> under;
    gl_occlusion_visible_under_all(plan, {0, 0, W, H}, under);
    EXPECT_LE(int(under.size()), gl_occlusion_max_pieces);
}

TEST(Gl_Occlusion_White, OpaqueOnlyWhenEveryTexelASampleReadsIsOpaque) {
    std::vector<unsigned char> alpha(8 * 8, 0);
    for (int y = 2; y < 4; ++y)
        for (int x = 2; x < 4; ++x) alpha[size_t(y * 8 + x)] = 0xFF;
    const ImVec2 centre(3.0f / 8.0f, 3.0f / 8.0f);  // between the four opaque texels
    EXPECT_TRUE(gl_occlusion_white_is_opaque(alpha.data(), 8, 8, centre));
    EXPECT_FALSE(gl_occlusion_white_is_opaque(alpha.data(), 8, 8, ImVec2(4.0f / 8.0f, 3.0f / 8.0f)));
    alpha[size_t(2 * 8 + 2)] = 0xFE;
    EXPECT_FALSE(gl_occlusion_white_is_opaque(alpha.data(), 8, 8, centre));
    EXPECT_FALSE(gl_occlusion_white_is_opaque(nullptr, 8, 8, centre));
}

}  // namespace
}  // namespace vantle
