// Child processes on Windows: an anonymous pipe for merged output, NUL for input, and a job
// object with kill-on-close that the child joins while still suspended.
#include "process_win.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <vector>

namespace vantle {

static bool _valid(Os_Handle h) { return h != 0 && h != static_cast<Os_Handle>(-1); }

static HANDLE _h(Os_Handle h) { return reinterpret_cast<HANDLE>(h); }

static Os_Handle _os(HANDLE h) { return reinterpret_cast<Os_Handle>(h); }

static bool _valid_handle(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

static bool _utf8_to_wide(const std::string& text, std::wstring& out) {
    out.clear();
    if (text.empty()) return true;
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                nullptr, 0);
    if (n <= 0) return false;
    out.resize(static_cast<size_t>(n));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                               out.data(), n) == n;
}

bool win_process_start(const std::vector<std::string>& args, const std::string& working_dir,
                       Tracked_Process& out) {
    out = Tracked_Process{};
    if (args.empty()) return false;

    SECURITY_ATTRIBUTES sa = {};
    sa.nLength = sizeof sa;
    sa.bInheritHandle = TRUE;
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &sa, 65536)) return false;
    if (!SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0)) {
        CloseHandle(read_end);
        CloseHandle(write_end);
        return false;
    }

    HANDLE null_in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);

    std::wstring command_line;
    std::wstring dir;
    bool converted = _utf8_to_wide(_build_win_command_line(args), command_line);
    if (converted && !working_dir.empty()) converted = _utf8_to_wide(working_dir, dir);
    if (!converted || command_line.empty()) {
        if (_valid_handle(null_in)) CloseHandle(null_in);
        CloseHandle(read_end);
        CloseHandle(write_end);
        return false;
    }

    STARTUPINFOEXW si = {};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = _valid_handle(null_in) ? null_in : nullptr;
    si.StartupInfo.hStdOutput = write_end;
    si.StartupInfo.hStdError = write_end;
    // Only this child's own two handles are inherited. Without the list the child would also
    // inherit every inheritable handle that exists at this moment, among them the pipe of a
    // child another worker is starting at the same time; that worker's reader would then not
    // see its pipe end until our child exits.
    HANDLE inherit[2] = {write_end, null_in};
    DWORD inherit_count = _valid_handle(null_in) ? 2 : 1;
    std::vector<char> attribute_storage;
    SIZE_T attribute_size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attribute_size);
    DWORD extra_flags = 0;
    if (attribute_size > 0) {
        attribute_storage.resize(attribute_size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attribute_storage.data());
        if (InitializeProcThreadAttributeList(list, 1, 0, &attribute_size)) {
            if (UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit,
                                          inherit_count * sizeof(HANDLE), nullptr, nullptr)) {
                si.lpAttributeList = list;
                extra_flags = EXTENDED_STARTUPINFO_PRESENT;
            } else {
                DeleteProcThreadAttributeList(list);
            }
        }
    }
    PROCESS_INFORMATION pi = {};
    // CreateProcessW may write into the command-line buffer: ours, used for nothing else.
    BOOL started = CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE,
                                  CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED | extra_flags,
                                  nullptr, dir.empty() ? nullptr : dir.c_str(), &si.StartupInfo, &pi);
    if (si.lpAttributeList) DeleteProcThreadAttributeList(si.lpAttributeList);

    // The pipe reports its end only once no process holds the write side: drop ours now.
    CloseHandle(write_end);
    if (_valid_handle(null_in)) CloseHandle(null_in);
    if (!started) {
        CloseHandle(read_end);
        return false;
    }

    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job != nullptr) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        if (!AssignProcessToJobObject(job, pi.hProcess)) {
            CloseHandle(job);
            job = nullptr;
        }
    }

    // Assigned while suspended, so everything the child spawns later belongs to the job too.
    ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);

    out.process = _os(pi.hProcess);
    out.job = _os(job);
    out.stdout_read = _os(read_end);
    return true;
}

Process_Read_Result win_process_read(Tracked_Process& p, char* buf, size_t len) {
    if (p.stdout_eof || !_valid(p.stdout_read)) return {0, true};
    DWORD available = 0;
    if (!PeekNamedPipe(_h(p.stdout_read), nullptr, 0, nullptr, &available, nullptr)) {
        p.stdout_eof = true;  // the write side is gone
        return {0, true};
    }
    if (available == 0 || buf == nullptr || len == 0) return {0, false};
    DWORD want = available;
    if (static_cast<size_t>(want) > len) want = static_cast<DWORD>(len);
    DWORD got = 0;
    if (ReadFile(_h(p.stdout_read), buf, want, &got, nullptr)) return {static_cast<size_t>(got), false};
    p.stdout_eof = true;
    return {static_cast<size_t>(got), true};
}

// An anonymous pipe cannot be waited on: the reader looks again after the time.
void win_process_wait_output(Tracked_Process& p, int timeout_ms) {
    if (p.stdout_eof || !_valid(p.stdout_read)) return;
    Sleep(static_cast<DWORD>(timeout_ms));
}

int win_process_wait(Tracked_Process& p) {
    if (p.exited) return p.exit_code;
    if (!_valid(p.process)) return -1;
    WaitForSingleObject(_h(p.process), INFINITE);
    DWORD code = 0;
    if (!GetExitCodeProcess(_h(p.process), &code)) return -1;
    p.exit_code = static_cast<int>(static_cast<int32_t>(code));
    p.exited = true;
    return p.exit_code;
}

void win_process_kill(Tracked_Process& p) {
    if (_valid(p.job)) TerminateJobObject(_h(p.job), 1);
    if (_valid(p.process)) TerminateProcess(_h(p.process), 1);
}

void win_process_close(Tracked_Process& p) {
    if (_valid(p.stdout_read)) CloseHandle(_h(p.stdout_read));
    p.stdout_read = 0;
    if (_valid(p.process)) CloseHandle(_h(p.process));
    p.process = 0;
    // Kill-on-close: whatever is still in the job ends here.
    if (_valid(p.job)) CloseHandle(_h(p.job));
    p.job = 0;
}

std::string win_process_shell_line(const std::vector<std::string>& args) { return _build_win_command_line(args); }

}  // namespace vantle
