// The running program's side of the hand-over: claiming the endpoint before any window exists (a
// later start hands its links over and ends), the listener's inbox, and the frame step that raises
// the window and queues what arrived. Links from the command line take the same way.
#include <SDL.h>

#include <mutex>

#include "app.h"
#include "i18n.h"
#include "instance.h"
#include "platform_win.h"
#include "wake.h"
#include "ytdlp_ops.h"

namespace vantle {

namespace {

// Listener thread: the links wait in the inbox for the next frame, which the post brings on.
void _on_handover(void* context, std::vector<std::string> links) {
    App* app = static_cast<App*>(context);
    {
        std::lock_guard<std::mutex> hold(app->instance_inbox.lock);
        Instance_Inbox& inbox = app->instance_inbox;
        inbox.links.insert(inbox.links.end(), links.begin(), links.end());
        inbox.raise = true;
    }
    wake_post();
}

// Demonstration and screenshot runs are one-off tools: they neither claim nor hand over.
bool _takes_part(const std::vector<std::string>& args) {
    const App_Command_Line cl = app_read_command_line(args, English);
    return !cl.demo_mode && !cl.screenshot_mode;
}

}  // namespace

Instance_Claim app_instance_claim(Instance_Server& server, const std::vector<std::string>& args) {
    if (!_takes_part(args)) return Instance_Claim::Failed;
    return instance_claim(server, instance_endpoint(platform_app_data_dir()), instance_links_from_args(args));
}

void app_instance_start(App& app, Instance_Server& server, const std::vector<std::string>& args) {
    instance_serve(server, _on_handover, &app);
    if (!_takes_part(args)) return;
    std::vector<std::string> links = instance_links_from_args(args);
    if (links.empty()) return;
    std::lock_guard<std::mutex> hold(app.instance_inbox.lock);
    app.instance_inbox.links.insert(app.instance_inbox.links.end(), links.begin(), links.end());
}

void _take_instance_inbox(App& app) {
    std::vector<std::string> links;
    bool raise = false;
    {
        std::lock_guard<std::mutex> hold(app.instance_inbox.lock);
        links.swap(app.instance_inbox.links);
        raise = app.instance_inbox.raise;
        app.instance_inbox.raise = false;
    }
    if (raise && app.window) {
        if (SDL_GetWindowFlags(app.window) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(app.window);
        SDL_RaiseWindow(app.window);
    }
    if (links.empty()) return;
    int added = 0;
    for (const std::string& link : links)
        if (ytdlp_quick_add_url(app.downloader, app.config, &app.thumbnails, link).added) ++added;
    if (added == 0) return;
    char text[256];
    std::snprintf(text, sizeof text, i18n_text(app.config.language, Notice_Added_Count_Fmt), added);
    app_set_notice(app, text, Notice_Kind::Success);
}

}  // namespace vantle
