// File names between queue items: a run takes the name yt-dlp gives its file only when no other
// item has it; otherwise the run gets a name of its own (" (2)") before it writes anything.
#include <mutex>
#include <string>
#include <vector>

#include "platform_win.h"
#include "text.h"
#include "ytdlp_ops.h"

namespace vantle {

namespace {

constexpr int _max_name_number = 999;

bool _is_running(const Queue_Item& item) {
    return item.process_running || item.status == Item_Status::Downloading || item.status == Item_Status::Merging;
}

// Names compare letter case aside, as Windows and macOS compare them.
bool _starts_with_text(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && ascii_equals_ignore_case(s.substr(0, prefix.size()), prefix);
}

// " (2)" ... " (999)".
bool _is_number_suffix(std::string_view s) {
    if (s.size() < 4 || s.size() > 6 || !s.starts_with(" (") || !s.ends_with(")") || s[2] == '0') return false;
    for (char c : s.substr(2, s.size() - 3))
        if (c < '0' || c > '9') return false;
    return true;
}

// The name another item stands for: the one its last run was given, else the file it ended with
// (an item brought back from an earlier session).
std::string_view _claimed_path(const Queue_Item& item) {
    return !item.planned_path.empty() ? item.planned_path : item.output_path;
}

}  // namespace

std::string_view _name_stem(std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash + 2)) return path;
    return path.substr(0, dot);
}

Queue_Item* _name_holder_locked(const Downloader& d, const Queue_Item& item) {
    const std::string_view stem = _name_stem(item.planned_path);
    if (stem.empty()) return nullptr;
    for (Queue_Item* other : d.queue) {
        if (other == &item || !ascii_equals_ignore_case(_name_stem(_claimed_path(*other)), stem)) continue;
        // The same request may find or resume its own file, but never while another run writes it.
        if (_is_running(*other) || !_same_request(*other, item)) return other;
    }
    return nullptr;
}

std::string _free_name_suffix_locked(const Downloader& d, const Queue_Item& item,
                                     const std::vector<std::string>& names_in_folder) {
    std::string_view stem = _name_stem(item.planned_path);
    // The name as the request has it: a suffix of an earlier rename is replaced, not added to.
    if (!item.name_suffix.empty() && stem.ends_with(item.name_suffix)) stem.remove_suffix(item.name_suffix.size());
    // The same request came earlier under a name of its own: that file is this one's too.
    for (const Queue_Item* other : d.queue) {
        if (other == &item || _is_running(*other) || !_same_request(*other, item)) continue;
        const std::string_view other_stem = _name_stem(_claimed_path(*other));
        if (!_starts_with_text(other_stem, stem)) continue;
        const std::string_view suffix = other_stem.substr(stem.size());
        if (_is_number_suffix(suffix) && suffix != item.name_suffix) return std::string(suffix);
    }
    const size_t slash = stem.find_last_of("/\\");
    const std::string_view base = slash == std::string_view::npos ? stem : stem.substr(slash + 1);
    for (int n = 2; n <= _max_name_number; ++n) {
        const std::string suffix = " (" + std::to_string(n) + ")";
        if (suffix == item.name_suffix) continue;
        const std::string taken_stem = std::string(stem) + suffix;
        const std::string file_start = std::string(base) + suffix + ".";
        bool taken = false;
        for (const Queue_Item* other : d.queue)
            if (other != &item && ascii_equals_ignore_case(_name_stem(_claimed_path(*other)), taken_stem)) taken = true;
        // Its file, its part, its streams and side files: anything yt-dlp would take for its own.
        for (const std::string& name : names_in_folder)
            if (ascii_equals_ignore_case(name, std::string(base) + suffix) || _starts_with_text(name, file_start)) taken = true;
        if (!taken) return suffix;
    }
    return {};
}

Name_Claim _claim_planned_name(Downloader& d, Queue_Item& item) {
    std::string folder;
    {
        std::lock_guard<std::mutex> hold(d.lock);
        if (!_name_holder_locked(d, item)) return Name_Claim::Taken;
        folder = platform_folder_part(item.planned_path);
    }
    // yt-dlp waits meanwhile; the folder is read without the lock.
    const std::vector<std::string> names = platform_list_dir(folder);
    std::lock_guard<std::mutex> hold(d.lock);
    const Queue_Item* holder = _name_holder_locked(d, item);
    if (!holder) return Name_Claim::Taken;  // it went while the folder was read
    const std::string suffix = _free_name_suffix_locked(d, item, names);
    const std::string planned = std::move(item.planned_path);
    item.planned_path.clear();
    const std::string name = planned.substr(folder.empty() ? 0 : folder.size() + 1);
    if (suffix.empty()) {
        _replace_str_yt(item.error, "Every name like \"" + name + "\" is taken in " + folder);
        return Name_Claim::No_Name;
    }
    std::string stem(_name_stem(name));
    if (!item.name_suffix.empty() && stem.ends_with(item.name_suffix)) stem.resize(stem.size() - item.name_suffix.size());
    const std::string renamed = stem + suffix + name.substr(_name_stem(name).size());
    item.name_suffix = suffix;
    std::string holder_id = "#";
    holder_id += std::to_string(holder->id);
    _append_item_log_locked(item, holder_id + " has the name \"" + name + "\"; this download is saved as \"" + renamed + "\"");
    _append_console_locked(d, _item_line(item.id, "Saved as \"" + renamed + "\": " + holder_id + " has \"" + name + "\""));
    return Name_Claim::Renamed;
}

}  // namespace vantle
