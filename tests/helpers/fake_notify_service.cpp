// A stand-in desktop notification service for tests: owns org.freedesktop.Notifications on the bus
// it is given, answers GetCapabilities, GetServerInformation, Notify and CloseNotification, and
// appends each Notify call to a record file as one line:
//   id \t app \t icon \t summary \t body \t actions (joined by |) \t desktop-entry hint
// with \, tab, line break and | written as \\, \t, \n and \p. Commands on standard input:
//   invoke ID KEY   emits ActionInvoked(ID, KEY)
//   close ID        emits NotificationClosed(ID, 2)
// It prints "ready" once it owns the name and ends when standard input closes.
// Usage: fake_notify_service ADDRESS RECORD_FILE [--no-actions] [--markup]
#include <poll.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A single-threaded loop in main alternates between bus traffic and typed commands. sd-bus looks
// up each incoming call in kVtable and runs its handler, which gets the one Service object as its
// data pointer; main fills that object's options before registering the table. Notify hands out
// the ids, and commands on standard input later refer to them to play the user's part by emitting
// signals.
const char* const kName = "org.freedesktop.Notifications";
const char* const kPath = "/org/freedesktop/Notifications";

struct Service {
    std::string record_path;
    bool actions = true;
    bool markup = false;
    // Counts up for the whole run, so the first Notify returns 1, the next 2; 0 is never given out
    // before the counter wraps.
    uint32_t next_id = 1;
};

// Escaping the backslash too keeps the record reversible: a real tab becomes \t, while a typed
// backslash and t become \\t. The title "a|b" is written as a\pb, so a bare | can only be a
// separator between actions.
std::string escaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\\') out += "\\\\";
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '|') out += "\\p";
        else out += c;
    }
    return out;
}

int get_capabilities(sd_bus_message* m, void* data, sd_bus_error*) {
    const Service& svc = *static_cast<Service*>(data);
    sd_bus_message* reply = nullptr;
    sd_bus_message_new_method_return(m, &reply);
    sd_bus_message_open_container(reply, 'a', "s");
    sd_bus_message_append(reply, "s", "body");
    if (svc.actions) sd_bus_message_append(reply, "s", "actions");
    if (svc.markup) sd_bus_message_append(reply, "s", "body-markup");
    sd_bus_message_close_container(reply);
    // A null bus means the one the reply is attached to. Sending doesn't take over our reference,
    // so the unref below is still needed.
    const int r = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return r;
}

int get_server_information(sd_bus_message* m, void*, sd_bus_error*) {
    return sd_bus_reply_method_return(m, "ssss", "fake-notify", "vantle-tests", "1.0", "1.2");
}

// Reads the hints, keeping the desktop-entry string.
int read_hints(sd_bus_message* m, std::string& desktop_entry) {
    int r = sd_bus_message_enter_container(m, 'a', "{sv}");
    // Entering returns 1 for each dictionary entry and 0 at the array's end, which stops the loop
    // with r still non-negative; an error stops it as a negative r.
    while (r >= 0 && (r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
        const char* key = nullptr;
        sd_bus_message_read(m, "s", &key);
        const char* contents = nullptr;
        sd_bus_message_peek_type(m, nullptr, &contents);
        // The value is read only if the variant really holds a string.
        if (key && std::strcmp(key, "desktop-entry") == 0 && contents && std::strcmp(contents, "s") == 0) {
            const char* value = nullptr;
            sd_bus_message_read(m, "v", "s", &value);
            desktop_entry = value ? value : "";
        } else {
            // The value must be consumed even when unwanted, because an entry can't be exited
            // while part of it is unread.
            sd_bus_message_skip(m, "v");
        }
        sd_bus_message_exit_container(m);
    }
    if (r >= 0) r = sd_bus_message_exit_container(m);
    return r;
}

// Reads the arguments strictly in the order of the "susssasa{sv}i" signature, since the message is
// a forward-only cursor. The strings point into the message and need no freeing.
int notify(sd_bus_message* m, void* data, sd_bus_error*) {
    Service& svc = *static_cast<Service*>(data);
    const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    uint32_t replaces = 0;
    int r = sd_bus_message_read(m, "susss", &app, &replaces, &icon, &summary, &body);
    std::vector<std::string> actions;
    if (r >= 0) r = sd_bus_message_enter_container(m, 'a', "s");
    const char* action = nullptr;
    while (r >= 0 && (r = sd_bus_message_read(m, "s", &action)) > 0) actions.push_back(action);
    if (r >= 0) r = sd_bus_message_exit_container(m);
    std::string desktop_entry;
    if (r >= 0) r = read_hints(m, desktop_entry);
    int32_t expire = 0;
    if (r >= 0) r = sd_bus_message_read(m, "i", &expire);
    // A malformed call gets an error reply, uses up no id and leaves no line in the record.
    if (r < 0) return r;
    // The id to replace is read but not used: a replacing call gets a fresh id and its own line.
    const uint32_t id = svc.next_id++;
    std::string joined;
    for (const std::string& a : actions) {
        if (!joined.empty()) joined += '|';
        joined += escaped(a);
    }
    if (FILE* f = std::fopen(svc.record_path.c_str(), "a")) {
        std::fprintf(f, "%u\t%s\t%s\t%s\t%s\t%s\t%s\n", id, escaped(app).c_str(), escaped(icon).c_str(),
                     escaped(summary).c_str(), escaped(body).c_str(), joined.c_str(), escaped(desktop_entry).c_str());
        // Closing before the reply means a caller that has its id can already find the line in the
        // file.
        std::fclose(f);
    }
    return sd_bus_reply_method_return(m, "u", id);
}

int close_notification(sd_bus_message* m, void*, sd_bus_error*) {
    uint32_t id = 0;
    sd_bus_message_read(m, "u", &id);
    // Reason 3 here, against 2 from the close command, lets a client tell its own request from a
    // simulated dismissal.
    sd_bus_emit_signal(sd_bus_message_get_bus(m), kPath, kName, "NotificationClosed", "uu", id, uint32_t(3));
    return sd_bus_reply_method_return(m, "");
}

// The signatures must match what the handlers read and append. The bus keeps using this table and
// the Service pointer, so both have to outlive it.
const sd_bus_vtable kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("GetCapabilities", "", "as", get_capabilities, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetServerInformation", "", "ssss", get_server_information, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", notify, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("CloseNotification", "u", "", close_notification, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

// Words are split at whitespace, so "invoke 3 default" emits ActionInvoked(3, "default") and a key
// can't contain a space. The id isn't checked against those handed out, and other verbs do
// nothing.
void run_command(sd_bus* bus, const std::string& line) {
    std::istringstream in(line);
    std::string verb, key;
    uint32_t id = 0;
    in >> verb >> id >> key;
    if (verb == "invoke") sd_bus_emit_signal(bus, kPath, kName, "ActionInvoked", "us", id, key.c_str());
    if (verb == "close") sd_bus_emit_signal(bus, kPath, kName, "NotificationClosed", "uu", id, uint32_t(2));
    // Signals may only be queued, so they are pushed out before main goes back to waiting.
    sd_bus_flush(bus);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: fake_notify_service ADDRESS RECORD_FILE [--no-actions] [--markup]\n");
        return 2;
    }
    Service svc;
    svc.record_path = argv[2];
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-actions") == 0) svc.actions = false;
        if (std::strcmp(argv[i], "--markup") == 0) svc.markup = true;
    }
    sd_bus* bus = nullptr;
    // The order matters: the methods are registered before the name is requested, so a client that
    // sees the name owned can call them at once. The request fails if another connection owns the
    // name.
    if (sd_bus_new(&bus) < 0 || sd_bus_set_address(bus, argv[1]) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
        sd_bus_start(bus) < 0 || sd_bus_add_object_vtable(bus, nullptr, kPath, kName, kVtable, &svc) < 0 ||
        sd_bus_request_name(bus, kName, 0) < 0) {
        std::fprintf(stderr, "fake_notify_service: cannot serve on %s\n", argv[1]);
        return 1;
    }
    std::printf("ready\n");
    // Output to a pipe is buffered, so without the flush a waiting parent wouldn't see the line.
    std::fflush(stdout);
    std::string pending;
    for (;;) {
        // Drained to 0 before polling, as messages already read into sd-bus's queue no longer make
        // the socket readable.
        while (sd_bus_process(bus, nullptr) > 0) {
        }
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {sd_bus_get_fd(bus), short(sd_bus_get_events(bus)), 0}};
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            char buf[512];
            const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
            if (n <= 0) break;
            // A read can end mid-command: "invoke 1 de" stays here until "fault" and a line break
            // arrive.
            pending.append(buf, size_t(n));
            for (size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1))
                run_command(bus, pending.substr(0, nl));
        }
    }
    sd_bus_flush_close_unref(bus);
    return 0;
}
