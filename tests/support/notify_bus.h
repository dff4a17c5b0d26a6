// A private session bus (dbus-daemon with a configuration of its own: no service files, so nothing
// is activated) and, on it, the stand-in notification service tests/helpers/fake_notify_service,
// whose Notify calls are read back as records.
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

namespace vantle::test {

struct Notify_Record {
    unsigned id = 0;
    std::string app, icon, summary, body, desktop_entry;
    std::vector<std::string> actions;  // key, label, key, label, ...
};

struct Notify_Bus {
    std::string dir;      // private temporary folder, removed by notify_bus_stop
    std::string address;  // the bus address clients connect to
    std::string record_path;
    pid_t daemon_pid = -1;
    pid_t service_pid = -1;
    int service_stdin = -1;
};

// Starts the bus, and the service unless with_service is false. False when either cannot start.
bool notify_bus_start(Notify_Bus& bus, bool with_service = true, bool actions = true, bool markup = false);
// Starts the service on a bus started without one.
bool notify_bus_serve(Notify_Bus& bus, bool actions = true, bool markup = false);
void notify_bus_stop(Notify_Bus& bus);
std::vector<Notify_Record> notify_bus_records(const Notify_Bus& bus);
// Polls (bounded, about 60 s) until at least `count` Notify calls are recorded.
bool notify_bus_wait_records(const Notify_Bus& bus, size_t count);
// The service emits ActionInvoked(id, key).
void notify_bus_invoke(const Notify_Bus& bus, unsigned id, const std::string& key);

}  // namespace vantle::test
