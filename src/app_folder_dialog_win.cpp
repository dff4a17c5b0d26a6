// The folder chooser on Windows: the system folder picker (IFileOpenDialog with FOS_PICKFOLDERS)
// on a thread of its own, so the frame loop keeps drawing; its answer is handed on like a
// dialog callback's.
#include <SDL_syswm.h>
#include <shobjidl.h>
#include <windows.h>

#include "app.h"
#include "win_text.h"

namespace vantle {

namespace {

HWND _window_handle(SDL_Window* window) {
    if (!window) return nullptr;
    SDL_SysWMinfo info;
    // SDL reads the version from the struct to know its layout, so it must be set before the
    // query.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) return nullptr;
    return info.info.win.window;
}

// Failure at any step and a cancelled dialog both come back as an empty string, which the thread
// takes as no answer.
std::string _pick_folder(HWND parent, const std::wstring& start_dir, bool want_file) {
    std::string answer;
    IFileOpenDialog* dialog = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog))))
        return answer;
    DWORD options = 0;
    dialog->GetOptions(&options);
    if (want_file) {
        static const COMDLG_FILTERSPEC lists[] = {{L"Link lists (*.txt, *.csv)", L"*.txt;*.csv"}};
        dialog->SetFileTypes(1, lists);
        dialog->SetOptions(options | FOS_FORCEFILESYSTEM | FOS_FILEMUSTEXIST);
    } else {
        dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    }
    // A start folder the shell cannot resolve is skipped, and the dialog then opens wherever it
    // chooses.
    if (!start_dir.empty()) {
        IShellItem* folder = nullptr;
        if (SUCCEEDED(SHCreateItemFromParsingName(start_dir.c_str(), nullptr, IID_PPV_ARGS(&folder)))) {
            dialog->SetFolder(folder);
            folder->Release();
        }
    }
    // Show blocks this thread until the dialog closes, and a cancel counts as failure.
    if (SUCCEEDED(dialog->Show(parent))) {
        IShellItem* item = nullptr;
        if (SUCCEEDED(dialog->GetResult(&item))) {
            PWSTR path = nullptr;
            if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
                answer = win_utf8(path);
                CoTaskMemFree(path);
            }
            item->Release();
        }
    }
    dialog->Release();
    return answer;
}

void _chooser_thread(App* app, HWND parent, std::wstring start_dir, bool want_file) {
    // Published before the dialog opens, so shutdown can find this thread's windows.
    app->folder_chooser.native_thread_id.store((uint32_t)GetCurrentThreadId());
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const std::string answer = _pick_folder(parent, start_dir, want_file);
    // Only a successful CoInitializeEx may be balanced with CoUninitialize.
    if (SUCCEEDED(com)) CoUninitialize();
    if (!answer.empty()) {
        // The callback copies the path before it returns, so pointing into the local string is
        // enough.
        const char* list[2] = {answer.c_str(), nullptr};
        _on_folder_dialog_result(app, list, -1);
    }
    app->folder_chooser.finished.store(true);
}

}  // namespace

std::string _folder_chooser_pick_answer(std::string_view output, bool) { return std::string(output); }

// False means only that the thread could not be created; a dialog that fails later just yields no
// answer.
bool _folder_chooser_start(App& app, const std::string& start_dir) {
    Folder_Chooser& fc = app.folder_chooser;
    // A finished thread stays joinable, and assigning over a joinable std::thread would terminate
    // the program.
    if (fc.thread.joinable() && fc.finished.load()) fc.thread.join();
    if (fc.thread.joinable()) return true;  // the open picker takes the new target
    // Cleared before the thread starts; clearing it afterwards could wipe out a quick thread's
    // true and leave shutdown looping.
    fc.finished.store(false);
    try {
        const bool want_file = app.folder_dialog_target.load() == app_folder_target_link_file;
        fc.thread = std::thread(_chooser_thread, &app, _window_handle(app.window), win_wide(start_dir), want_file);
    } catch (...) {
        return false;
    }
    return true;
}

// Posting does not wait for the picker's thread, and TRUE carries the enumeration on to its next
// window.
BOOL CALLBACK _close_thread_window(HWND window, LPARAM) {
    PostMessageW(window, WM_CLOSE, 0, 0);
    return TRUE;
}

// A picker still open at shutdown is closed like a cancel (its answer would be dropped anyway,
// g_app being cleared) and its thread joined.
void _folder_chooser_shutdown(App& app) {
    Folder_Chooser& fc = app.folder_chooser;
    if (!fc.thread.joinable()) return;
    // The close is repeated every 20 ms because the dialog window may not exist yet on the first
    // pass.
    while (!fc.finished.load()) {
        const DWORD id = fc.native_thread_id.load();
        if (id != 0) EnumThreadWindows(id, _close_thread_window, 0);
        Sleep(20);
    }
    fc.thread.join();
}

}  // namespace vantle
