// One running Vantle per settings folder: a later start hands its links to the running one (a
// socket in $XDG_RUNTIME_DIR on Linux, a named pipe on Windows), which raises its window and
// queues them; the later start then ends at once. Also the command line's links and the
// vantle:// addresses a browser hands over.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vantle {

// A hand-over message is at most this long; a longer one is refused whole.
inline constexpr size_t instance_message_max = 1 << 20;

// The message a later start sends: a first line "VANTLE-HANDOVER 1", then one link per line.
std::string instance_encode_message(const std::vector<std::string>& links);
// Reads a received message: false when it is not one (wrong first line, too long, a NUL byte);
// otherwise the links it names (media links only, each once, at most links_max_count). A message
// without links asks only for the window.
bool instance_parse_message(std::string_view data, std::vector<std::string>& links);

// The link a vantle:// address carries: "vantle://https://host/x", "vantle:https://host/x",
// "vantle://https%3A%2F%2Fhost%2Fx" or "vantle://add?url=<encoded>"; "" when it holds none.
std::string instance_link_from_scheme(std::string_view address);
// The links among the program's arguments (argv[0] skipped): plain media links and vantle://
// addresses. Switches ("--demo", "--lang ko"...) and their values are not links.
std::vector<std::string> instance_links_from_args(const std::vector<std::string>& args);

// The endpoint's name for a settings folder: a socket path on Linux, a pipe name on Windows.
std::string instance_endpoint(const std::string& settings_dir);

// Called on the listener's thread with the links of one hand-over (empty: only raise the window).
using Instance_Handler = void (*)(void* context, std::vector<std::string> links);

enum class Instance_Claim : int {
    Claimed = 0,      // this process is the running one now; start serving
    Handed_Over = 1,  // another one runs and took the links: end at once
    Failed = 2,       // neither (no runtime folder, socket errors): run alone, serving nobody
};

struct Instance_Server {
    std::string endpoint;
    intptr_t handle = -1;  // listening socket (Linux) or -1
    intptr_t wake = -1;    // write end of the stop pipe (Linux)
    intptr_t wake_read = -1;
    std::thread thread;
    std::atomic<bool> stop{false};
    Instance_Handler handler = nullptr;
    void* context = nullptr;
};

// Claims the endpoint, or sends the links to the process holding it.
Instance_Claim instance_claim(Instance_Server& server, const std::string& endpoint,
                              const std::vector<std::string>& links);
// Starts the listener thread of a claimed server.
bool instance_serve(Instance_Server& server, Instance_Handler handler, void* context);
// Stops the listener, joins it and releases the endpoint. Safe on a server never claimed.
void instance_shutdown(Instance_Server& server);

}  // namespace vantle
