// Panel tests: the App fixture with one panel drawn alone in a host window (no scheduler runs, so
// items stay in the states a test puts them in), queue items and previews made by hand, and fake
// desktop openers that record what the panels asked the system to open.
#pragma once
#include <imgui.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "app_fixture.h"
#include "i18n.h"
#include "ytdlp.h"

namespace vantle::test {

// Whether the item's rectangle holds a pixel of exactly this colour.
inline bool panels_has_color(const Ui_Harness& h, const Harness_Item* item, ImVec4 c) {
    for (ImU32 v : harness_colors_in_rect(h, item->min, item->max))
        if (v == harness_rgba(c.x, c.y, c.z, c.w)) return true;
    return false;
}

// Draws `body` inside a full-size host window, then the modals (as the layout does after it).
inline void panels_host(App& app, const std::function<void()>& body) {
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("##PanelHost", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    body();
    ImGui::End();
    (void)app;
}

struct Panels {
    App_Fixture f;
    std::function<void()> body;
    std::string open_log;  // what the fake xdg-open and dbus-send were given, one run per line

    explicit Panels(bool real_fonts = false) {
        app_fixture_init(f, real_fonts);
        open_log = f.dir + "/opened.log";
        const std::string rec = "#!/bin/sh\nprintf '%s %s\\n' \"$(basename \"$0\")\" \"$*\" >> '" + open_log + "'\n";
        app_write_tool(f, "xdg-open", rec);
        app_write_tool(f, "dbus-send", rec);
    }
    App& app() { return *f.app; }
    Harness_Draw draw() {
        return [this] { panels_host(*f.app, body); };
    }
    void frame(int n = 1) { harness_frames(f.h, n, draw()); }
    bool click(const char* id) { return harness_click(f.h, id, draw()); }
    void click_at(ImVec2 p) { harness_click_at(f.h, p, draw()); }
    const Harness_Item* item(const char* id) const { return harness_item(f.h, id); }
    bool has_text(const std::string& t) const { return harness_find_text(f.h, t.c_str()) != nullptr; }
    // Texts on one line run together in the capture (tab labels, for one).
    bool has_part(const std::string& t) const { return harness_find_text_containing(f.h, t.c_str()) != nullptr; }
    const char* text(Str_Key key) { return i18n_text(app().config.language, key); }
    // Waits (bounded) for a line of the opener log that contains `part`.
    bool wait_opened(const std::string& part) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (opened().find(part) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    std::string opened() const {
        std::ifstream in(open_log);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

inline std::string panels_fmt(const char* format, long long n) {
    char buf[256];
    std::snprintf(buf, sizeof buf, format, static_cast<int>(n));
    return buf;
}

struct Item_Fixture {
    Item_Status status;
    std::string title;
    std::string channel;
    float progress;
    std::string output_path;
    bool file_exists;
    std::string error;
    int samples;
    int log_lines;
    Item_Fixture(Item_Status status_ = Item_Status::Queued, std::string title_ = "A video",
              std::string channel_ = "A channel", float progress_ = 0.0f, std::string output_path_ = "",
              bool file_exists_ = false, std::string error_ = "", int samples_ = 0, int log_lines_ = 0)
        : status(status_), title(std::move(title_)), channel(std::move(channel_)), progress(progress_),
          output_path(std::move(output_path_)), file_exists(file_exists_), error(std::move(error_)),
          samples(samples_), log_lines(log_lines_) {}
};

// Appends an item in a state; returns its id.
inline int64_t panels_add_item(App& app, const Item_Fixture& want) {
    std::lock_guard<std::mutex> hold(app.downloader.lock);
    Queue_Item* item = _make_queue_item_locked(app.downloader, app.config);
    item->url = "http://127.0.0.1/v/" + std::to_string(item->id);
    item->title = want.title;
    item->channel = want.channel;
    item->status = want.status;
    item->progress = item->display_progress = want.progress;
    item->output_path = want.output_path;
    item->file_exists = want.file_exists;
    item->error = want.error;
    item->downloaded_bytes = 5 << 20;
    item->total_bytes = 10 << 20;
    item->speed = want.status == Item_Status::Downloading ? 2.5 * 1048576.0 : 0.0;
    item->eta = 12;
    for (int i = 0; i < want.samples; ++i) _push_speed_sample(*item, 1.0f + static_cast<float>(i % 7) * 0.3f);
    for (int i = 0; i < want.log_lines; ++i)
        _append_item_log_locked(*item, "[download]  " + std::to_string(i) + ".0% of 10.00MiB at 2.00MiB/s");
    app.downloader.queue.push_back(item);
    return item->id;
}

inline Item_Status panels_status(App& app, int64_t id, bool* found = nullptr) {
    std::lock_guard<std::mutex> hold(app.downloader.lock);
    for (Queue_Item* item : app.downloader.queue)
        if (item && item->id == id) {
            if (found) *found = true;
            return item->status;
        }
    if (found) *found = false;
    return Item_Status::Queued;
}

}  // namespace vantle::test
