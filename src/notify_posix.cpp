// Desktop notifications through org.freedesktop.Notifications on the session bus (sd-bus). One
// thread owns the connection: it sends what notify_send queued, and reads the service's
// ActionInvoked and NotificationClosed signals for the notifications it showed. The UI thread only
// touches the outbox, under the lock, and never waits for the bus.
#include "notify.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vantle {

namespace {

// Passes messages from any caller through a bounded outbox to one worker loop, woken by an
// eventfd. For each message the worker connects if needed, learns what the service supports, then
// sends; a failed step skips the rest and counts the message as dropped. The id the service
// returns is stored with the message's paths, and the signal handlers look it up to turn a click
// into on_action. Losing the connection discards the capabilities and ids with it, so the next
// message starts afresh.
constexpr const char* _service = "org.freedesktop.Notifications";
constexpr const char* _object = "/org/freedesktop/Notifications";
constexpr uint64_t _call_timeout_us = 5'000'000;
constexpr size_t _outbox_max = 64;     // a burst beyond this while the bus is slow is dropped
constexpr size_t _shown_max = 256;     // notifications whose actions are still answered
constexpr size_t _summary_max = 200;
// Counted in bytes after escaping: in a markup body, one & uses five of the 1000.
constexpr size_t _body_max = 1000;

struct _Shown {
    std::string open_path;
    std::string folder;
};

}  // namespace

struct Notifier {
    Notify_Setup setup;
    std::mutex lock;  // guards outbox, stopping and counts
    std::deque<Notify_Message> outbox;
    bool stopping = false;
    Notify_Counts counts;
    int wake_fd = -1;
    std::thread thread;
    // Only the notifier's thread touches these.
    sd_bus* bus = nullptr;
    bool caps_known = false;
    bool caps_actions = false;
    bool caps_markup = false;
    std::unordered_map<uint32_t, _Shown> shown;
    std::deque<uint32_t> shown_order;
};

namespace {

// Takes the counter as a member pointer so one function serves all three. The caller must not hold
// the lock, which is not recursive.
void _count(Notifier& n, int64_t Notify_Counts::*field) {
    std::lock_guard<std::mutex> hold(n.lock);
    n.counts.*field += 1;
}

bool _stopping(Notifier& n) {
    std::lock_guard<std::mutex> hold(n.lock);
    return n.stopping;
}

// Ids and capabilities belong to the service behind this connection, so they go with it. Also
// works when no bus is open.
void _forget_bus(Notifier& n) {
    if (n.bus) sd_bus_flush_close_unref(n.bus);
    n.bus = nullptr;
    n.caps_known = false;
    n.shown.clear();
    n.shown_order.clear();
}

// Runs inside sd_bus_process, so on the notifier's thread, and may use shown without the lock.
int _on_action_invoked(sd_bus_message* m, void* data, sd_bus_error*) {
    Notifier& n = *static_cast<Notifier*>(data);
    uint32_t id = 0;
    const char* key = nullptr;
    if (sd_bus_message_read(m, "us", &id, &key) < 0 || !key) return 0;
    const auto it = n.shown.find(id);
    if (it == n.shown.end()) return 0;
    Notify_Action action;
    const std::string_view k(key);
    // With only a folder set, "default" opens the folder; with both set, it opens the file and
    // "folder" the folder. An unknown key leaves the path empty and is ignored below.
    if (k == "folder" || ((k == "default" || k == "open") && it->second.open_path.empty())) {
        action.path = it->second.folder;
        action.folder = true;
    } else if (k == "default" || k == "open") {
        action.path = it->second.open_path;
    }
    if (action.path.empty()) return 0;
    _count(n, &Notify_Counts::actions);
    // Called with the lock released, so the callback may call notify_send. It must not call
    // notify_stop, which would join this thread from itself.
    if (n.setup.on_action) n.setup.on_action(action);
    return 0;
}

int _on_closed(sd_bus_message* m, void* data, sd_bus_error*) {
    Notifier& n = *static_cast<Notifier*>(data);
    uint32_t id = 0, reason = 0;
    if (sd_bus_message_read(m, "uu", &id, &reason) >= 0) n.shown.erase(id);
    return 0;
}

sd_bus* _open_bus(const std::string& address) {
    sd_bus* bus = nullptr;
    if (address.empty()) return sd_bus_open_user(&bus) < 0 ? nullptr : bus;
    if (sd_bus_new(&bus) < 0) return nullptr;
    // The address and client mode must be set before the start; client mode makes sd-bus register
    // with the daemon, as talking to other services requires.
    if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0) {
        sd_bus_unref(bus);
        return nullptr;
    }
    return bus;
}

bool _connect(Notifier& n) {
    if (n.bus) return true;
    n.bus = _open_bus(n.setup.bus_address);
    if (!n.bus) return false;
    sd_bus_set_method_call_timeout(n.bus, _call_timeout_us);
    // No sender in the rules: the service's signals come from its unique name; ids not ours are ignored.
    if (sd_bus_match_signal(n.bus, nullptr, nullptr, _object, _service, "ActionInvoked", _on_action_invoked, &n) < 0 ||
        sd_bus_match_signal(n.bus, nullptr, nullptr, _object, _service, "NotificationClosed", _on_closed, &n) < 0) {
        // Closing the bus also drops a match already added, so the next message retries both.
        _forget_bus(n);
        return false;
    }
    return true;
}

// Asked once per connection; a service that is not there yet is asked again with the next message.
bool _read_capabilities(Notifier& n) {
    if (n.caps_known) return true;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    bool ok = sd_bus_call_method(n.bus, _service, _object, _service, "GetCapabilities", &error, &reply, "") >= 0 &&
              sd_bus_message_enter_container(reply, 'a', "s") >= 0;
    // Cleared first, so nothing learned from an earlier connection survives a failed call.
    n.caps_actions = n.caps_markup = false;
    const char* cap = nullptr;
    // The read gives 0 at the end of the array and a negative value on an error; both end the
    // loop.
    while (ok && sd_bus_message_read(reply, "s", &cap) > 0) {
        const std::string_view c(cap);
        n.caps_actions = n.caps_actions || c == "actions";
        n.caps_markup = n.caps_markup || c == "body-markup";
    }
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    n.caps_known = ok;
    return ok;
}

// Writes a flat array of key and label pairs. A file and a folder give default, open, folder; a
// folder alone gives default, folder. Without action support the array is still written, empty,
// because the call's signature requires it.
int _append_actions(sd_bus_message* m, const Notifier& n, const Notify_Message& msg) {
    int r = sd_bus_message_open_container(m, 'a', "s");
    if (n.caps_actions && !msg.open_path.empty()) {
        const std::string label = notify_clean_text(msg.open_label, _summary_max, false);
        if (r >= 0) r = sd_bus_message_append(m, "ssss", "default", label.c_str(), "open", label.c_str());
    }
    if (n.caps_actions && !msg.folder.empty()) {
        const std::string label = notify_clean_text(msg.folder_label, _summary_max, false);
        if (r >= 0 && msg.open_path.empty()) r = sd_bus_message_append(m, "ss", "default", label.c_str());
        if (r >= 0) r = sd_bus_message_append(m, "ss", "folder", label.c_str());
    }
    if (r >= 0) r = sd_bus_message_close_container(m);
    return r;
}

int _append_notify_args(sd_bus_message* m, const Notifier& n, const Notify_Message& msg) {
    const std::string summary = notify_clean_text(msg.summary, _summary_max, false);
    const std::string body = notify_clean_text(msg.body, _body_max, n.caps_markup);
    // The arguments must follow the order of the Notify signature. The 0 asks for a new
    // notification rather than replacing one, and the final -1 leaves the display time to the
    // service.
    int r = sd_bus_message_append(m, "susss", n.setup.app_name.c_str(), uint32_t(0), n.setup.icon.c_str(),
                                  summary.c_str(), body.c_str());
    if (r >= 0) r = _append_actions(m, n, msg);
    if (r >= 0) r = sd_bus_message_open_container(m, 'a', "{sv}");
    if (r >= 0) r = sd_bus_message_append(m, "{sv}", "desktop-entry", "s", n.setup.icon.c_str());
    if (r >= 0) r = sd_bus_message_close_container(m);
    if (r >= 0) r = sd_bus_message_append(m, "i", int32_t(-1));
    return r;
}

void _remember(Notifier& n, uint32_t id, const Notify_Message& msg) {
    if (!n.caps_actions || (msg.open_path.empty() && msg.folder.empty())) return;
    if (n.shown.size() >= _shown_max && !n.shown_order.empty()) {
        n.shown.erase(n.shown_order.front());
        n.shown_order.pop_front();
    }
    n.shown[id] = _Shown{msg.open_path, msg.folder};
    n.shown_order.push_back(id);
}

bool _notify(Notifier& n, const Notify_Message& msg) {
    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    uint32_t id = 0;
    bool ok = sd_bus_message_new_method_call(n.bus, &call, _service, _object, _service, "Notify") >= 0 &&
              _append_notify_args(call, n, msg) >= 0 && sd_bus_call(n.bus, call, 0, &error, &reply) >= 0 &&
              sd_bus_message_read(reply, "u", &id) >= 0;
    if (ok) _remember(n, id, msg);
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_message_unref(call);
    return ok;
}

void _deliver(Notifier& n, const Notify_Message& msg) {
    const bool ok = _connect(n) && _read_capabilities(n) && _notify(n, msg);
    // A refused call leaves the connection open for the next message; a broken one is dropped now,
    // so that message reconnects.
    if (n.bus && !sd_bus_is_open(n.bus)) _forget_bus(n);
    _count(n, ok ? &Notify_Counts::sent : &Notify_Counts::dropped);
}

// Handles what the bus has read (signals, late replies); a broken connection is dropped and made
// again for the next message.
void _dispatch(Notifier& n) {
    while (n.bus) {
        const int r = sd_bus_process(n.bus, nullptr);
        if (r < 0) _forget_bus(n);
        if (r <= 0) break;
    }
}

// Turns sd-bus's absolute monotonic deadline in microseconds into poll's relative milliseconds; -1
// waits without limit. It rounds up, so 1500 us left gives 2 ms and poll does not wake just before
// the deadline.
int _poll_timeout_ms(sd_bus* bus) {
    uint64_t at = UINT64_MAX;
    if (!bus || sd_bus_get_timeout(bus, &at) < 0 || at == UINT64_MAX) return -1;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t now_us = uint64_t(now.tv_sec) * 1'000'000 + uint64_t(now.tv_nsec) / 1000;
    return at <= now_us ? 0 : int(std::min<uint64_t>((at - now_us + 999) / 1000, 60'000));
}

void _wait(Notifier& n) {
    pollfd fds[2] = {{n.wake_fd, POLLIN, 0}, {-1, 0, 0}};
    nfds_t count = 1;
    if (n.bus) {
        fds[1].fd = sd_bus_get_fd(n.bus);
        const int events = sd_bus_get_events(n.bus);
        fds[1].events = short(events < 0 ? POLLIN : events);
        count = fds[1].fd >= 0 ? 2 : 1;
    }
    poll(fds, count, _poll_timeout_ms(n.bus));
    uint64_t value = 0;
    // One read resets the eventfd's counter, so several sends collapse into one wake-up; the next
    // pass takes all their messages together.
    if (fds[0].revents & POLLIN) (void)!read(n.wake_fd, &value, sizeof value);
}

void _run(Notifier& n) {
    for (;;) {
        std::deque<Notify_Message> batch;
        {
            std::lock_guard<std::mutex> hold(n.lock);
            if (n.stopping) break;
            // Swapping keeps the lock short, so senders don't wait during bus calls. A message
            // queued after this leaves the eventfd readable, and _wait returns at once.
            batch.swap(n.outbox);
        }
        for (const Notify_Message& msg : batch) {
            // A stop waits for one call at most, not for the whole batch against a stuck service.
            if (_stopping(n)) break;
            _deliver(n, msg);
        }
        // Signals that arrived while a call waited for its reply are queued inside sd-bus; handle
        // them before sleeping.
        _dispatch(n);
        _wait(n);
        _dispatch(n);
    }
    _forget_bus(n);
}

}  // namespace

Notifier* notify_start(Notify_Setup setup) {
    Notifier* n = new Notifier;
    n->setup = std::move(setup);
    // Made before the thread starts, since the loop polls it. On failure the caller gets null,
    // which the other functions accept.
    n->wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (n->wake_fd < 0) {
        delete n;
        return nullptr;
    }
    n->thread = std::thread(_run, std::ref(*n));
    return n;
}

void notify_send(Notifier* n, Notify_Message message) {
    if (!n) return;
    {
        std::lock_guard<std::mutex> hold(n->lock);
        // Counts waiting messages, not the batch already taken: with 64 waiting, the next is
        // dropped and counted.
        if (n->outbox.size() >= _outbox_max) {
            n->counts.dropped += 1;
            return;
        }
        n->outbox.push_back(std::move(message));
    }
    const uint64_t one = 1;
    (void)!write(n->wake_fd, &one, sizeof one);
}

Notify_Counts notify_counts(Notifier* n) {
    if (!n) return {};
    std::lock_guard<std::mutex> hold(n->lock);
    return n->counts;
}

void notify_stop(Notifier* n) {
    if (!n) return;
    {
        std::lock_guard<std::mutex> hold(n->lock);
        // Set before the wake-up, so the woken thread finds it on its next check.
        n->stopping = true;
    }
    const uint64_t one = 1;
    (void)!write(n->wake_fd, &one, sizeof one);
    // The thread uses the notifier by reference, so it must end before the descriptor is closed
    // and the memory freed. Callers must have stopped using the pointer too.
    if (n->thread.joinable()) n->thread.join();
    close(n->wake_fd);
    delete n;
}

}  // namespace vantle
