// Links arriving in numbers: text holding several links (paste, clipboard watch, a drop) and link
// files (Import links…, a dropped .txt or .csv) wait in pending_links for one confirmation, then
// each is queued like a quick add with the current preset. A single link keeps the old paths.
#include "app.h"
#include "i18n.h"
#include "links.h"
#include "platform_win.h"
#include "ytdlp_ops.h"

#include <cstdio>

namespace vantle {

namespace {

std::string _fmt_notice(App& app, Str_Key key, std::string_view arg) {
    char text[768];
    const std::string value(arg);
    std::snprintf(text, sizeof text, i18n_text(app.config.language, key), value.c_str());
    return text;
}

std::string _file_name_part(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

bool app_offer_link_text(App& app, std::string_view text) {
    std::vector<std::string> links = links_from_text(text);
    if (links.size() < 2) return false;
    app.pending_links = std::move(links);
    return true;
}

void app_import_link_file(App& app, const std::string& path) {
    std::string text;
    if (!platform_read_file(path, text)) {
        app_set_notice(app, _fmt_notice(app, Notice_Link_File_Unreadable_Fmt, _file_name_part(path)), Notice_Kind::Error);
        return;
    }
    std::vector<std::string> links = links_from_file_text(text, links_is_csv_name(path));
    if (links.empty()) {
        app_set_notice(app, _fmt_notice(app, Notice_No_Links_In_File_Fmt, _file_name_part(path)), Notice_Kind::Warning);
        return;
    }
    app.pending_links = std::move(links);
}

void app_open_link_file_dialog(App& app) {
    app.folder_dialog_target = app_folder_target_link_file;
    if (!_folder_chooser_start(app, app.config.output_dir))
        app_set_notice(app, i18n_text(app.config.language, Notice_No_File_Chooser), Notice_Kind::Warning);
}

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
    if (snap.ytdlp_found) app_set_notice(app, text, Notice_Kind::Success);
    else app_set_notice(app, i18n_text(app.config.language, Notice_Queued_Need_Engine), Notice_Kind::Warning);
    return added;
}

void app_cancel_pending_links(App& app) { app.pending_links.clear(); }

void app_handle_drop_text(App& app, std::string_view text) {
    if (app_offer_link_text(app, text)) return;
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
