// Demonstration and screenshot runs in the shell: seeding the demo window at start-up, and the
// frame count after which a screenshot run writes its picture and ends.
#include "app.h"
#include "ytdlp_demo.h"

namespace vantle {

void _seed_demo_mode(App& app) {
    ytdlp_seed_demo_data(app.downloader, app.config.output_dir);
    ytdlp_seed_demo_thumbnails(app.thumbnails);
    _set_url_input(app, ytdlp_demo_staging_url);
    // The bar shows the preview's address without taking the keyboard: no caret in the picture.
    app.url_focus_pending = false;
}

void _start_screenshot_clock(App& app) {
    app.screenshot_wait_deadline = app_now_ns() + app_screenshot_probe_wait_ns;
}

// The first tool probe decides the header pills and the engine banner. Frames drawn while it runs
// are not counted, so the picture does not depend on how fast the probe was; a probe that hangs
// stops holding the run back after the wait.
void _count_screenshot_frame(App& app) {
    if (!app.screenshot_mode) return;
    if (app.screenshot_frames == 0 && app_now_ns() < app.screenshot_wait_deadline &&
        engine_get_snapshot(app.engine).probing)
        return;
    app.screenshot_frames += 1;
}

bool _screenshot_frame_due(const App& app) {
    return app.screenshot_mode && app.screenshot_frames == app_screenshot_frame;
}

}  // namespace vantle
