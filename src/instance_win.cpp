// The hand-over endpoint on Windows: a named pipe per settings folder (the folder is per user, so
// the name is too). The listener takes one message per connection, bounded in size; the sender
// lets the running program take the foreground so that it may raise its window.
#include <windows.h>

#include <cstdio>

#include "instance.h"
#include "win_text.h"

namespace vantle {

namespace {

// The sending and the receiving process each compute this hash, so a change to either constant
// keeps them from finding each other's pipe. The multiplication wraps at 64 bits as intended, and
// reading bytes as unsigned keeps non-ASCII paths from being sign-extended.
uint64_t _fnv1a(std::string_view s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}


// With `first` set, creation fails when the name already exists, which makes it the test for a
// running holder. The pipe is inbound only, so no "OK" answer goes back as it does on POSIX.
HANDLE _create_pipe(const std::string& endpoint, bool first) {
    DWORD mode = PIPE_ACCESS_INBOUND | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
    return CreateNamedPipeW(win_wide(endpoint).c_str(), mode, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT |
                                                               PIPE_REJECT_REMOTE_CLIENTS,
                            1, 0, 64 * 1024, 0, nullptr);
}

// -1: no pipe of that name; 0: sending failed; 1: sent.
int _send(const std::string& endpoint, const std::vector<std::string>& links) {
    const std::wstring name = win_wide(endpoint);
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 20; ++attempt) {
        h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) break;
        const DWORD err = GetLastError();
        if (err == ERROR_FILE_NOT_FOUND) return -1;
        // A successful wait reserves nothing: another sender may open the pipe first, hence the
        // loop. A wait that runs out its 250 ms gives up at once.
        if (err != ERROR_PIPE_BUSY || !WaitNamedPipeW(name.c_str(), 250)) return 0;
    }
    if (h == INVALID_HANDLE_VALUE) return 0;
    // This comes before the write, because the receiver may try to raise its window as soon as it
    // has the message.
    AllowSetForegroundWindow(ASFW_ANY);
    const std::string message = instance_encode_message(links);
    DWORD written = 0;
    const bool ok = WriteFile(h, message.data(), DWORD(message.size()), &written, nullptr) && written == message.size();
    // Waits until the listener has read everything; closing the handle then marks the end of the
    // message.
    FlushFileBuffers(h);
    CloseHandle(h);
    return ok ? 1 : 0;
}

void _listen_loop(Instance_Server* server) {
    HANDLE pipe = reinterpret_cast<HANDLE>(server->handle);
    while (!server->stop.load()) {
        // A sender may connect before this call is reached; ConnectNamedPipe then fails with
        // ERROR_PIPE_CONNECTED, which still means a usable connection.
        const bool connected = ConnectNamedPipe(pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED;
        if (server->stop.load()) break;
        if (connected) {
            std::string data;
            char buf[8192];
            DWORD n = 0;
            bool ok = true;
            // ReadFile fails once the sender closes its end, which is the normal way out of this
            // loop.
            while (ReadFile(pipe, buf, sizeof buf, &n, nullptr) && n > 0) {
                data.append(buf, n);
                if (data.size() > instance_message_max) {
                    ok = false;
                    break;
                }
            }
            std::vector<std::string> links;
            if (ok && instance_parse_message(data, links) && server->handler)
                server->handler(server->context, std::move(links));
        }
        // The single pipe instance is reused, and it cannot take another client until the previous
        // one is disconnected.
        DisconnectNamedPipe(pipe);
    }
}

}  // namespace

std::string instance_endpoint(const std::string& settings_dir) {
    char name[64];
    std::snprintf(name, sizeof name, "\\\\.\\pipe\\vantle-%016llx", static_cast<unsigned long long>(_fnv1a(settings_dir)));
    return name;
}

// Creating the pipe is the claim itself, so two starts cannot both win. When sending finds no pipe
// (-1), the holder ended in between, and the second attempt tries to claim the name again.
Instance_Claim instance_claim(Instance_Server& server, const std::string& endpoint,
                              const std::vector<std::string>& links) {
    if (endpoint.empty()) return Instance_Claim::Failed;
    for (int attempt = 0; attempt < 2; ++attempt) {
        HANDLE pipe = _create_pipe(endpoint, true);
        if (pipe != INVALID_HANDLE_VALUE) {
            server.endpoint = endpoint;
            server.handle = reinterpret_cast<intptr_t>(pipe);
            return Instance_Claim::Claimed;
        }
        const int sent = _send(endpoint, links);
        if (sent == 1) return Instance_Claim::Handed_Over;
        if (sent == 0) return Instance_Claim::Failed;
    }
    return Instance_Claim::Failed;
}

// The thread keeps a pointer to `server`, which must stay at its address until instance_shutdown
// has joined it.
bool instance_serve(Instance_Server& server, Instance_Handler handler, void* context) {
    if (server.handle == -1 || server.thread.joinable()) return false;
    server.handler = handler;
    server.context = context;
    server.stop.store(false);
    try {
        server.thread = std::thread(_listen_loop, &server);
    } catch (...) {
        return false;
    }
    return true;
}

void instance_shutdown(Instance_Server& server) {
    // Set before the wake-up connection below, so that the listener sees it when ConnectNamedPipe
    // returns.
    server.stop.store(true);
    if (server.thread.joinable()) {
        // A connection of our own ends the listener's wait for one.
        HANDLE h = CreateFileW(win_wide(server.endpoint).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        server.thread.join();
    }
    // Closed only after the join, since the listener uses this handle until it ends.
    if (server.handle != -1) CloseHandle(reinterpret_cast<HANDLE>(server.handle));
    server.handle = -1;
    server.endpoint.clear();
}

}  // namespace vantle
