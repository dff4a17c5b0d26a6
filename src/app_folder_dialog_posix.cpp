// The folder chooser on Linux and other POSIX desktops: SDL2 has no folder dialog, so zenity (or
// else kdialog) runs through the process layer on a thread of its own and its answer is handed on
// exactly like a dialog callback's.
#include <chrono>

#include "app.h"
#include "platform_win.h"

namespace vantle {

namespace {

std::vector<std::string> _chooser_args(const std::string& start_dir, bool want_file) {
    Find_Result zenity = platform_find_in_path("zenity");
    if (zenity.found) {
        std::vector<std::string> args = {zenity.path, "--file-selection"};
        if (want_file) args.push_back("--file-filter=*.txt *.csv");
        else args.push_back("--directory");
        // The trailing slash makes zenity open the folder itself rather than select it in its parent.
        if (!start_dir.empty()) args.push_back("--filename=" + start_dir + "/");
        return args;
    }
    Find_Result kdialog = platform_find_in_path("kdialog");
    if (kdialog.found) {
        std::vector<std::string> args = {kdialog.path, want_file ? "--getopenfilename" : "--getexistingdirectory"};
        args.push_back(start_dir.empty() ? std::string(".") : start_dir);
        if (want_file) args.push_back("*.txt *.csv");
        return args;
    }
    return {};
}

void _chooser_thread(App* app, std::vector<std::string> args, bool want_file) {
    Folder_Chooser& fc = app->folder_chooser;
    Tracked_Process proc;
    std::string output;
    int exit_code = -1;
    if (win_process_start(args, "", proc)) {
        {
            std::lock_guard<std::mutex> hold(fc.lock);
            if (fc.cancel) win_process_kill(proc);
            fc.process = proc;
            fc.process_active = true;
        }
        char buf[4096];
        for (;;) {
            const Process_Read_Result r = win_process_read(proc, buf, sizeof buf);
            if (r.bytes > 0) output.append(buf, r.bytes);
            if (r.done) break;
            if (r.bytes == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        exit_code = win_process_wait(proc);
        {
            std::lock_guard<std::mutex> hold(fc.lock);
            fc.process_active = false;
            fc.process = Tracked_Process{};
        }
        win_process_close(proc);
    }
    // Cancelling exits non-zero with no folder: no answer at all.
    if (exit_code == 0) {
        const std::string answer = _folder_chooser_pick_answer(output, want_file);
        if (!answer.empty()) {
            const char* list[2] = {answer.c_str(), nullptr};
            _on_folder_dialog_result(app, list, -1);
        }
    }
    fc.finished.store(true);
}

void _join_finished_chooser(Folder_Chooser& fc) {
    if (fc.thread.joinable() && fc.finished.load()) fc.thread.join();
}

}  // namespace

std::string _folder_chooser_pick_answer(std::string_view output, bool want_file) {
    std::string best;
    size_t start = 0;
    while (start <= output.size()) {
        size_t end = output.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = output.size();
        std::string line(_ytdlp_trim(output.substr(start, end - start)));
        // The chooser prints warnings into the same pipe; only an existing absolute folder counts.
        if (!line.empty() && line[0] == '/' && (want_file ? platform_file_exists(line) : platform_dir_exists(line)))
            best = line;
        start = end + 1;
    }
    return best;
}

bool _folder_chooser_start(App& app, const std::string& start_dir) {
    Folder_Chooser& fc = app.folder_chooser;
    _join_finished_chooser(fc);
    // One chooser at a time: a second Browse only retargets the open one.
    if (fc.thread.joinable()) return true;
    const bool want_file = app.folder_dialog_target.load() == app_folder_target_link_file;
    std::vector<std::string> args = _chooser_args(start_dir, want_file);
    if (args.empty()) return false;
    {
        std::lock_guard<std::mutex> hold(fc.lock);
        fc.cancel = false;
    }
    fc.finished.store(false);
    try {
        fc.thread = std::thread(_chooser_thread, &app, std::move(args), want_file);
    } catch (...) {
        return false;
    }
    return true;
}

void _folder_chooser_shutdown(App& app) {
    Folder_Chooser& fc = app.folder_chooser;
    {
        std::lock_guard<std::mutex> hold(fc.lock);
        fc.cancel = true;
        if (fc.process_active) win_process_kill(fc.process);
    }
    if (fc.thread.joinable()) fc.thread.join();
}

}  // namespace vantle
