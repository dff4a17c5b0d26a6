// Links arriving in numbers: text holding several links (paste, clipboard watch, a drop) and link
// files (Import links…, a dropped .txt or .csv) wait in pending_links for one confirmation, then
// each is queued like a quick add with the current preset. A single link keeps the old paths.
// Link files are read on a thread of their own, at most links_max_file_bytes of them.
#include "app.h"
#include "i18n.h"
#include "links.h"
#include "platform_win.h"
#include "wake.h"
#include "ytdlp_ops.h"

#include <cstdio>

namespace vantle {

namespace {

// The template behind key must take one string argument. The view is copied first because %s needs
// a terminating zero, which a string_view need not have. Results over 767 bytes are cut, not
// overflowed.
std::string _fmt_notice(App& app, Str_Key key, std::string_view arg) {
    char text[768];
    const std::string value(arg);
    std::snprintf(text, sizeof text, i18n_text(app.config.language, key), value.c_str());
    return text;
}

// Cuts after the last slash of either kind, so "C:\a/b.txt" gives "b.txt"; a path with no
// separator comes back whole.
std::string _file_name_part(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

// Returns true only when it took the text: two or more links replace whatever was pending. With
// none or one it returns false and leaves the pending list as it was, so the caller must handle
// that case.
bool app_offer_link_text(App& app, std::string_view text) {
    std::vector<std::string> links = links_from_text(text);
    if (links.size() < 2) return false;
    app.pending_links = std::move(links);
    return true;
}

namespace {

// Runs on the reader thread and touches no App state. Links stay empty unless the status is Ok, so
// check the status before reading an empty list as "no links".
Link_File_Read _read_link_file(const std::string& path) {
    Link_File_Read r;
    r.path = path;
    std::string text;
    r.status = platform_read_regular_file(path, links_max_file_bytes, text);
    if (r.status == Platform_Read::Ok) r.links = links_from_file_text(text, links_is_csv_name(path));
    return r;
}

// Thread body. The lock is held everywhere except during the file read, so paths, done and
// stopping are only touched under it.
void _run_link_file_reader(Link_File_Reader& reader) {
    std::unique_lock<std::mutex> hold(reader.lock);
    for (;;) {
        reader.wake.wait(hold, [&] { return reader.stopping || !reader.paths.empty(); });
        // Tested before the queue, so a stop wins over paths still waiting.
        if (reader.stopping) return;
        const std::string path = std::move(reader.paths.front());
        reader.paths.pop_front();
        // Reading may be slow; holding the lock here would block the thread that queues imports or
        // collects results.
        hold.unlock();
        Link_File_Read read = _read_link_file(path);
        hold.lock();
        reader.done.push_back(std::move(read));
        wake_post();  // the idle loop draws a frame, which takes the result
    }
}

// A file with even one link goes to confirmation, unlike pasted text. Each such file replaces the
// pending list, so if two finish together the later one's links remain.
void _show_link_file(App& app, Link_File_Read& read) {
    const std::string name = _file_name_part(read.path);
    if (read.status == Platform_Read::Too_Large) {
        char text[768];
        std::snprintf(text, sizeof text, i18n_text(app.config.language, Notice_Link_File_Too_Large_Fmt), name.c_str(),
                      int(links_max_file_bytes / (1024 * 1024)));
        app_set_notice(app, text, Notice_Kind::Error);
    } else if (read.status == Platform_Read::Unreadable) {
        app_set_notice(app, _fmt_notice(app, Notice_Link_File_Unreadable_Fmt, name), Notice_Kind::Error);
    } else if (read.links.empty()) {
        app_set_notice(app, _fmt_notice(app, Notice_No_Links_In_File_Fmt, name), Notice_Kind::Warning);
    } else {
        app.pending_links = std::move(read.links);
    }
}

}  // namespace

void app_import_link_file(App& app, const std::string& path) {
    Link_File_Reader& reader = app.link_files;
    {
        std::lock_guard<std::mutex> hold(reader.lock);
        if (reader.stopping) return;
        reader.paths.push_back(path);
    }
    // Started on the first import and reused afterwards. This check is outside the lock, so
    // imports and the stop must come from the same thread.
    if (!reader.thread.joinable()) reader.thread = std::thread(_run_link_file_reader, std::ref(reader));
    reader.wake.notify_one();
}

void _take_link_files(App& app) {
    std::deque<Link_File_Read> done;
    {
        std::lock_guard<std::mutex> hold(app.link_files.lock);
        // Swapping keeps the lock short and lets notices be set without holding it.
        done.swap(app.link_files.done);
    }
    for (Link_File_Read& read : done) _show_link_file(app, read);
}

// Must run before app.link_files is destroyed, since the thread holds a reference to it. It waits
// for a read in progress, and later imports are ignored.
void app_link_files_stop(App& app) {
    Link_File_Reader& reader = app.link_files;
    {
        std::lock_guard<std::mutex> hold(reader.lock);
        reader.stopping = true;
        reader.paths.clear();
    }
    reader.wake.notify_all();
    // The lock must be released by now: the reader needs it to see stopping, and joining while
    // holding it would deadlock.
    if (reader.thread.joinable()) reader.thread.join();
}

void app_open_link_file_dialog(App& app) {
    app.folder_dialog_target = app_folder_target_link_file;
    if (!_folder_chooser_start(app, app.config.output_dir))
        app_set_notice(app, i18n_text(app.config.language, Notice_No_File_Chooser), Notice_Kind::Warning);
}

// Returns the number added. With 5 links, 3 added and 1 duplicate, the notice gets 3 and 1 and the
// result is 3; a link that is neither is not counted. The pending list is emptied whatever the
// outcome.
int64_t app_confirm_pending_links(App& app) {
    int64_t added = 0, dups = 0;
    for (const std::string& link : app.pending_links) {
        const Quick_Add_Result r = ytdlp_quick_add_url(app.downloader, app.config, &app.thumbnails, link);
        added += r.added;
        dups += r.duplicate;
    }
    app.pending_links.clear();
    if (added == 0) {
        if (dups > 0) app_set_notice(app, i18n_text(app.config.language, Notice_Already_Queued), Notice_Kind::Warning);
        return 0;
    }
    char text[256];
    if (dups > 0)
        std::snprintf(text, sizeof text, i18n_text(app.config.language, Notice_Added_Some_Queued_Fmt), int(added),
                      int(dups));
    else
        std::snprintf(text, sizeof text, i18n_text(app.config.language, Notice_Added_Count_Fmt), int(added));
    const Engine_Snapshot snap = engine_get_snapshot(app.engine);
    // Without yt-dlp the links are still queued, but the warning takes the place of the counts.
    if (snap.ytdlp_found) app_set_notice(app, text, Notice_Kind::Success);
    else app_set_notice(app, i18n_text(app.config.language, Notice_Queued_Need_Engine), Notice_Kind::Warning);
    return added;
}

void app_cancel_pending_links(App& app) { app.pending_links.clear(); }

void app_handle_drop_text(App& app, std::string_view text) {
    if (app_offer_link_text(app, text)) return;
    // Parsed again because the offer keeps its result only for two or more links; here there is
    // one or none.
    const std::vector<std::string> links = links_from_text(text);
    if (links.empty()) {
        app_set_notice(app, i18n_text(app.config.language, Notice_Drop_No_Link), Notice_Kind::Warning);
        return;
    }
    _set_url_input(app, links[0]);
    ytdlp_start_inspect(app.downloader, app.engine, app.config, &app.thumbnails, links[0], false);
}

void app_handle_drop_file(App& app, const std::string& path) {
    if (links_is_list_name(path)) {
        app_import_link_file(app, path);
        return;
    }
    // Some sources hand a dragged link over as a "file" (an address in place of a path).
    if (ytdlp_is_media_url(path)) {
        app_handle_drop_text(app, path);
        return;
    }
    app_set_notice(app, i18n_text(app.config.language, Notice_Drop_Not_Link_File), Notice_Kind::Warning);
}

}  // namespace vantle
