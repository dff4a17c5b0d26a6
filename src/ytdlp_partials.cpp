// The working files a download leaves behind (".part", ".ytdl", fragments, unmerged streams):
// which ones an item wrote, and their removal, off the caller's thread, when the item is removed.
// Cancel keeps them, so that a retry resumes.
#include <algorithm>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform_win.h"
#include "ytdlp.h"

namespace vantle {

namespace {

// Enough for the streams of several retries; a run that names more is not a normal download.
constexpr size_t _max_stream_files = 32;

std::string_view _base_name(std::string_view path) {
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::string_view _folder_of(std::string_view path) {
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? std::string_view(".") : path.substr(0, cut == 0 ? 1 : cut);
}

bool _contains(const std::vector<std::string>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// "Title [id].f137.mp4": one stream of a merge, yt-dlp's name before the streams become one file.
bool _is_stream_part_name(std::string_view name) {
    const size_t ext = name.rfind('.');
    if (ext == std::string_view::npos || ext == 0) return false;
    const size_t seg = name.rfind('.', ext - 1);
    if (seg == std::string_view::npos) return false;
    const std::string_view id = name.substr(seg + 1, ext - seg - 1);
    return id.size() >= 2 && id[0] == 'f' && id.find(' ') == std::string_view::npos;
}

// "X.mp4" -> "X.temp.mp4", the file yt-dlp's merger writes before renaming it.
std::string _merge_temp_of(std::string_view path) {
    const std::string_view name = _base_name(path);
    const size_t ext = name.rfind('.');
    if (ext == std::string_view::npos || ext == 0) return {};
    const size_t at = path.size() - name.size() + ext;
    return std::string(path.substr(0, at)) + ".temp" + std::string(path.substr(at));
}

void _sweep_thread_proc(Downloader* d) {
    for (;;) {
        Partial_Set job;
        {
            std::lock_guard<std::mutex> hold(d->lock);
            if (d->sweeps.empty()) {
                d->sweep_thread_finished = true;
                return;
            }
            job = std::move(d->sweeps.front());
            d->sweeps.erase(d->sweeps.begin());
        }
        for (const std::string& path : ytdlp_partial_files(job)) platform_delete_file(path);
    }
}

}  // namespace

bool _is_working_file_name(std::string_view name) {
    return name.ends_with(".part") || name.ends_with(".ytdl") || name.find(".part-Frag") != std::string_view::npos ||
           name.find(".temp.") != std::string_view::npos || _is_stream_part_name(name);
}

void _note_stream_file_locked(Queue_Item& item, std::string_view path) {
    if (path.empty() || item.stream_files.size() >= _max_stream_files || _contains(item.stream_files, path)) return;
    item.stream_files.emplace_back(path);
}

void _note_files_before(Queue_Item& item, const std::string& folder, const std::vector<std::string>& names) {
    item.folder_listed = true;
    for (const std::string& name : names)
        if (_is_working_file_name(name)) item.files_before.push_back(platform_join(folder, name));
}

Partial_Set _partial_set_of(const Queue_Item& item) {
    Partial_Set set;
    // A run that found its file there wrote nothing; its names are another run's files. A
    // completed run's working files were yt-dlp's to tidy, and it did.
    if (item.already_downloaded || item.status == Item_Status::Completed) return set;
    set.streams = item.stream_files;
    set.before = item.files_before;
    if (item.output_path.empty()) return set;
    // The path yt-dlp named as its output is kept unless it is one unmerged stream.
    if (!_is_stream_part_name(_base_name(item.output_path))) set.final_path = item.output_path;
    set.merge_temp = _merge_temp_of(item.output_path);
    return set;
}

std::vector<std::string> ytdlp_partial_files(const Partial_Set& set) {
    std::vector<std::string> out;
    auto take = [&](std::string path) {
        if (path.empty() || path == set.final_path || _contains(set.before, path) || _contains(out, path)) return;
        if (platform_file_exists(path)) out.push_back(std::move(path));
    };
    for (const std::string& stream : set.streams) {
        take(stream + ".part");
        take(stream + ".ytdl");
        if (_is_stream_part_name(_base_name(stream))) take(stream);
        const std::string folder(_folder_of(stream));
        const std::string frag = std::string(_base_name(stream)) + ".part-Frag";
        for (const std::string& name : platform_list_dir(folder))
            if (name.starts_with(frag)) take(platform_join(folder, name));
    }
    take(set.merge_temp);
    return out;
}

void ytdlp_sweep_partials(Downloader& d, Partial_Set set) {
    if (set.streams.empty() && set.merge_temp.empty()) return;
    std::thread done;
    {
        std::lock_guard<std::mutex> hold(d.lock);
        if (d.shutting_down) return;
        d.sweeps.push_back(std::move(set));
        // A running sweeper takes the new set before it stops.
        if (d.sweep_thread.joinable() && !d.sweep_thread_finished) return;
        done = std::move(d.sweep_thread);
        d.sweep_thread_finished = false;
        try {
            d.sweep_thread = std::thread(_sweep_thread_proc, &d);
        } catch (const std::system_error&) {
            d.sweeps.clear();  // the files stay; nothing else is lost
        }
    }
    // It had set its flag as its very last act, so this join is immediate.
    if (done.joinable()) done.join();
}

void _join_sweeper(Downloader& d) {
    std::thread t;
    {
        std::lock_guard<std::mutex> hold(d.lock);
        t = std::move(d.sweep_thread);
        d.sweep_thread_finished = false;
    }
    if (t.joinable()) t.join();
}

}  // namespace vantle
