// Desktop notifications: a finished download, a failed one, the whole queue done. Linux talks to
// the freedesktop notification service on the session bus (sd-bus); Windows shows a tray balloon,
// which Windows 10/11 show as a toast. Every bus call runs on the notifier's own thread, so sending
// never waits; without a bus or a notification service messages are dropped without a word.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vantle {

struct Notify_Message {
    std::string summary;       // one line, plain text
    std::string body;          // the media title, and the reason for a failure
    std::string open_path;     // a file the "open" action (and a click) opens; empty: none
    std::string folder;        // a folder the "folder" action opens; empty: none
    std::string open_label;    // the actions' button texts, in the interface language
    std::string folder_label;
};

// What a clicked action asks for: open the file, or the folder.
struct Notify_Action {
    std::string path;
    bool folder = false;
};

struct Notify_Setup {
    std::string bus_address;  // empty: the session bus the environment names
    std::string app_name = "Vantle";
    std::string icon = "vantle";  // the icon theme name the desktop entry installs
    // Called on the notifier's thread when the user clicks an action of one of our notifications.
    std::function<void(const Notify_Action&)> on_action;
};

// Messages handled so far: shown, or dropped (no bus, no service, a refused call).
struct Notify_Counts {
    int64_t sent = 0;
    int64_t dropped = 0;
    int64_t actions = 0;  // actions of ours the service reported clicked
};

struct Notifier;

// Starts the notifier's thread; the bus is first reached when the first message is sent.
Notifier* notify_start(Notify_Setup setup);
// Queues the message and returns at once; a null notifier ignores it.
void notify_send(Notifier* notifier, Notify_Message message);
Notify_Counts notify_counts(Notifier* notifier);
// Stops and joins the thread and frees the notifier (null is ignored). Queued messages are dropped.
void notify_stop(Notifier* notifier);

// Text as a notification carries it: well-formed UTF-8 (other bytes become U+FFFD), control
// characters but line breaks dropped, cut at a character boundary within max_bytes, and with
// &, < and > escaped when the service reads bodies as markup.
std::string notify_clean_text(std::string_view text, size_t max_bytes, bool markup);

}  // namespace vantle
