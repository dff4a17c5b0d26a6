// Desktop notifications from the queue: a download that completed (with actions to open the file
// or its folder) or failed, and once when a run of several downloads has ended. The notifier
// thread is made with the first notification due; a click on an action opens from that thread.
#include <SDL.h>

#include <cstdio>

#include "app.h"
#include "i18n.h"
#include "platform_win.h"

namespace vantle {

namespace {

bool _is_active(Item_Status s) {
    return s == Item_Status::Queued || s == Item_Status::Downloading || s == Item_Status::Merging;
}

bool _window_focused(const App& app) {
    if (app.notify.focused_override >= 0) return app.notify.focused_override != 0;
    return app.window && (SDL_GetWindowFlags(app.window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

bool _allowed(const App& app) {
    switch (app.config.options.notify) {
        case Notify_Mode::Always: return true;
        case Notify_Mode::When_Unfocused: return !_window_focused(app);
        case Notify_Mode::Never: return false;
    }
    return false;
}


Notify_Message _item_message(const App& app, const Queue_Item& item) {
    const App_Language lang = app.config.language;
    Notify_Message m;
    m.body = item.title.empty() ? item.url : item.title;
    if (item.status == Item_Status::Completed) {
        m.summary = i18n_text(lang, Notify_Completed_Summary);
        m.open_path = item.output_path;
        m.folder = item.output_path.empty() ? item.output_dir : platform_folder_part(item.output_path);
    } else {
        m.summary = i18n_text(lang, Notify_Failed_Summary);
        if (!item.error.empty()) m.body += "\n" + item.error;
    }
    m.open_label = i18n_text(lang, Btn_Open_File);
    m.folder_label = i18n_text(lang, Btn_Open_Folder);
    return m;
}

Notify_Message _queue_done_message(const App& app) {
    const App_Language lang = app.config.language;
    Notify_Message m;
    m.summary = i18n_text(lang, Notify_Queue_Done_Summary);
    char body[160];
    std::snprintf(body, sizeof body, i18n_text(lang, Notify_Queue_Done_Body_Fmt), app.notify.run_completed,
                  app.notify.run_failed);
    m.body = body;
    m.folder = app.notify.run_folder;
    m.folder_label = i18n_text(lang, Btn_Open_Folder);
    return m;
}

// Under the downloader's lock: the items that ended since the last frame, and the run's end.
void _collect_locked(App& app, bool allowed, std::vector<Notify_Message>& due) {
    Notify_Watch& w = app.notify;
    std::unordered_map<int64_t, Item_Status> seen;
    seen.reserve(app.downloader.queue.size());
    bool active = false;
    for (const Queue_Item* item : app.downloader.queue) {
        seen[item->id] = item->status;
        active = active || _is_active(item->status);
        const auto before = w.seen.find(item->id);
        const bool was_ended = before != w.seen.end() && !_is_active(before->second);
        const bool ended = item->status == Item_Status::Completed || item->status == Item_Status::Failed;
        if (!w.primed || !ended || was_ended) continue;
        if (item->status == Item_Status::Completed) {
            w.run_completed += 1;
            if (!item->output_path.empty()) w.run_folder = platform_folder_part(item->output_path);
        } else {
            w.run_failed += 1;
        }
        if (allowed) due.push_back(_item_message(app, *item));
    }
    w.seen.swap(seen);
    w.primed = true;
    if (active) return;
    // One download has said all there is to say; the run's notice is for several.
    if (allowed && w.run_completed + w.run_failed >= 2) due.push_back(_queue_done_message(app));
    w.run_completed = w.run_failed = 0;
    w.run_folder.clear();
}

}  // namespace

void app_notify_frame(App& app) {
    if (app.demo_mode || app.screenshot_mode) return;
    const bool allowed = _allowed(app);
    std::vector<Notify_Message> due;
    {
        std::lock_guard<std::mutex> hold(app.downloader.lock);
        _collect_locked(app, allowed, due);
    }
    if (due.empty()) return;
    if (!app.notify.notifier) {
        Notify_Setup setup;
        setup.bus_address = app.notify.bus_address;
        // The notifier's thread runs it; the opener is safe to call from any thread.
        setup.on_action = [&opener = app.opener](const Notify_Action& action) { opener_open(opener, action.path); };
        app.notify.notifier = notify_start(std::move(setup));
    }
    for (Notify_Message& m : due) notify_send(app.notify.notifier, std::move(m));
}

void app_notify_stop(App& app) {
    notify_stop(app.notify.notifier);
    app.notify.notifier = nullptr;
    app.notify.seen.clear();
    app.notify.primed = false;
}

}  // namespace vantle
