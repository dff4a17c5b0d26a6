// Desktop notifications on Windows: a balloon of a notification-area icon of our own
// (Shell_NotifyIcon), which Windows 10 and 11 show as a toast. The toast interfaces proper are
// WinRT, which the mingw-w64 headers do not carry. A thread of the module's own owns a hidden
// message window and the icon (added with the first message, removed at stop); a click on the
// latest balloon opens its file, or its folder.
#include "notify.h"
#include "win_text.h"

#include <windows.h>
#include <shellapi.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace vantle {

namespace {

constexpr UINT _msg_send = WM_APP + 1;  // the outbox has messages
constexpr UINT _msg_icon = WM_APP + 2;  // the icon's own events
constexpr UINT _icon_id = 1;
const wchar_t* const _class_name = L"VantleNotifyWindow";

}  // namespace

struct Notifier {
    Notify_Setup setup;
    std::mutex lock;  // guards outbox, counts, window and started
    std::condition_variable ready;
    std::deque<Notify_Message> outbox;
    Notify_Counts counts;
    HWND window = nullptr;
    bool started = false;  // the thread made its window, or could not
    std::thread thread;
    // Only the notifier's thread touches these.
    bool icon_added = false;
    Notify_Action last;  // what a click on the latest balloon opens
};

namespace {


// Copies at most size - 1 characters and ends the text.
template <size_t N>
void _copy(wchar_t (&to)[N], const std::wstring& from) {
    const size_t n = from.size() < N - 1 ? from.size() : N - 1;
    from.copy(to, n);
    to[n] = L'\0';
}

NOTIFYICONDATAW _icon_data(HWND window) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = _icon_id;
    return data;
}

bool _add_icon(Notifier& n) {
    if (n.icon_added) return true;
    NOTIFYICONDATAW data = _icon_data(n.window);
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = _msg_icon;
    data.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));  // IDI_APPLICATION
    _copy(data.szTip, win_wide(n.setup.app_name));
    if (!Shell_NotifyIconW(NIM_ADD, &data)) return false;
    data.uVersion = NOTIFYICON_VERSION_4;
    Shell_NotifyIconW(NIM_SETVERSION, &data);
    n.icon_added = true;
    return true;
}

bool _show(Notifier& n, const Notify_Message& msg) {
    if (!_add_icon(n)) return false;
    NOTIFYICONDATAW data = _icon_data(n.window);
    data.uFlags = NIF_INFO;
    _copy(data.szInfoTitle, win_wide(notify_clean_text(msg.summary, 200, false)));
    _copy(data.szInfo, win_wide(notify_clean_text(msg.body, 1000, false)));
    data.dwInfoFlags = NIIF_INFO | NIIF_RESPECT_QUIET_TIME;
    if (!Shell_NotifyIconW(NIM_MODIFY, &data)) return false;
    n.last = msg.open_path.empty() ? Notify_Action{msg.folder, true} : Notify_Action{msg.open_path, false};
    return true;
}

void _send_outbox(Notifier& n) {
    std::deque<Notify_Message> batch;
    {
        std::lock_guard<std::mutex> hold(n.lock);
        batch.swap(n.outbox);
    }
    for (const Notify_Message& msg : batch) {
        const bool ok = _show(n, msg);
        std::lock_guard<std::mutex> hold(n.lock);
        (ok ? n.counts.sent : n.counts.dropped) += 1;
    }
}

void _clicked(Notifier& n) {
    if (n.last.path.empty()) return;
    {
        std::lock_guard<std::mutex> hold(n.lock);
        n.counts.actions += 1;
    }
    if (n.setup.on_action) n.setup.on_action(n.last);
}

LRESULT CALLBACK _window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    Notifier* n = reinterpret_cast<Notifier*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (n && message == _msg_send) {
        _send_outbox(*n);
        return 0;
    }
    if (n && message == _msg_icon) {
        if (LOWORD(lparam) == NIN_BALLOONUSERCLICK) _clicked(*n);
        return 0;
    }
    if (n && message == WM_CLOSE) {
        if (n->icon_added) {
            NOTIFYICONDATAW data = _icon_data(window);
            Shell_NotifyIconW(NIM_DELETE, &data);
        }
        DestroyWindow(window);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

HWND _make_window(Notifier& n) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = _window_proc;
    wc.hInstance = instance;
    wc.lpszClassName = _class_name;
    RegisterClassExW(&wc);  // fails harmlessly when an earlier notifier registered it
    // A message-only window: never shown, still reached by the notification area's messages.
    HWND window = CreateWindowExW(0, _class_name, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (window) SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&n));
    return window;
}

void _run(Notifier& n) {
    HWND window = _make_window(n);
    {
        std::lock_guard<std::mutex> hold(n.lock);
        n.window = window;
        n.started = true;
        n.counts.dropped += window ? 0 : int64_t(n.outbox.size());
        if (!window) n.outbox.clear();
    }
    n.ready.notify_all();
    if (!window) return;
    _send_outbox(n);  // what was queued before the window existed
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace

Notifier* notify_start(Notify_Setup setup) {
    Notifier* n = new Notifier;
    n->setup = std::move(setup);
    n->thread = std::thread(_run, std::ref(*n));
    return n;
}

void notify_send(Notifier* n, Notify_Message message) {
    if (!n) return;
    HWND window = nullptr;
    {
        std::lock_guard<std::mutex> hold(n->lock);
        if (n->started && !n->window) {
            n->counts.dropped += 1;
            return;
        }
        n->outbox.push_back(std::move(message));
        window = n->window;
    }
    if (window) PostMessageW(window, _msg_send, 0, 0);
}

Notify_Counts notify_counts(Notifier* n) {
    if (!n) return {};
    std::lock_guard<std::mutex> hold(n->lock);
    return n->counts;
}

void notify_stop(Notifier* n) {
    if (!n) return;
    HWND window = nullptr;
    {
        std::unique_lock<std::mutex> hold(n->lock);
        n->ready.wait(hold, [&] { return n->started; });
        window = n->window;
    }
    if (window) PostMessageW(window, WM_CLOSE, 0, 0);
    if (n->thread.joinable()) n->thread.join();
    delete n;
}

}  // namespace vantle
