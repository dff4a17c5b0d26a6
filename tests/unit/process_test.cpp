// Child processes: argument passing, merged output, end of input, group kills, the guard that
// ends children with their owner, descriptor hygiene, and the Windows quoting rule.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "media_downloads.h"
#include "media_fixture.h"
#include "process_win.h"

namespace vantle {
namespace {

// The build passes the folder of the helper programs in as a macro, so the tests do not depend on
// the current folder.
const std::string kHelpers = VANTLE_HELPERS_DIR;

struct Run_Result {
    bool started = false;
    std::string output;
    int exit_code = -1;
};

// Reads until the pipe ends; the cap only keeps a broken build from hanging the suite.
std::string read_all(Tracked_Process& p, int cap_seconds = 60) {
    std::string out;
    char buf[4096];
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(cap_seconds);
    while (std::chrono::steady_clock::now() < until) {
        Process_Read_Result r = win_process_read(p, buf, sizeof buf);
        // The bytes are kept before the end is checked, so text that arrives in the same read as
        // the end is not lost.
        out.append(buf, r.bytes);
        if (r.done) return out;
        // No bytes without the done flag means that the child is silent for now. The short sleep
        // keeps the loop from spinning until more arrives.
        if (r.bytes == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "pipe did not end";
    return out;
}

// Reads until `lines` whole lines have arrived (or the pipe ended).
std::string read_lines(Tracked_Process& p, size_t lines) {
    std::string out;
    char buf[4096];
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto count = [&] { return static_cast<size_t>(std::count(out.begin(), out.end(), '\n')); };
    // A read takes whatever is in the pipe, so the result can hold more lines than asked for. On a
    // timeout it holds fewer and no failure is recorded, so callers check what they got.
    while (count() < lines && std::chrono::steady_clock::now() < until) {
        Process_Read_Result r = win_process_read(p, buf, sizeof buf);
        out.append(buf, r.bytes);
        if (r.done) break;
        if (r.bytes == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return out;
}

Run_Result run(const std::vector<std::string>& args, const std::string& dir = "") {
    Run_Result res;
    Tracked_Process p;
    res.started = win_process_start(args, dir, p);
    if (!res.started) return res;
    // Output is drained before the wait. A child that fills the pipe would otherwise block on its
    // write while the test waits for its exit, and neither would move.
    res.output = read_all(p);
    res.exit_code = win_process_wait(p);
    win_process_close(p);
    return res;
}

// Zero stands for "nothing here" in the ids and the pipe, so a record in this state can be closed
// or waited on without touching a process.
bool is_zeroed(const Tracked_Process& p) {
    return p.process == 0 && p.job == 0 && p.stdout_read == 0 && p.exit_code == 0 && !p.exited &&
           !p.stdout_eof;
}

using test::media_process_gone;

// A killed process may take a while to be reaped on a loaded machine.
bool wait_gone(long pid) {
    return test::wait_until([&] { return media_process_gone(pid); }, 60000);
}

// The descriptor that opendir uses is part of the number. It is there on each call, so the result
// is good for comparing two counts and not as an exact figure.
int count_fds() {
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] != '.') ++n;
    }
    closedir(d);
    return n;
}

// Each part has to end in a NUL byte, which keeps empty arguments: the bytes NUL, x, NUL, NUL give
// "", "x", "". Text after the last NUL is left out.
std::vector<std::string> split_nul(const std::string& s) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\0') {
            parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

using test::Temp_Dir;

TEST(ProcessStart, EmptyArgumentListStartsNothing) {
    Tracked_Process p;
    // A leftover value proves that a failed start clears the record and does not just leave it
    // alone.
    p.process = 42;
    EXPECT_FALSE(win_process_start({}, "", p));
    EXPECT_TRUE(is_zeroed(p));
}

TEST(ProcessStart, UnrunnableProgramsFailWithZeroedRecord) {
    Temp_Dir tmp;
    std::string plain = tmp.path + "/plain.txt";
    std::ofstream(plain) << "not a program\n";
    // The file is executable but names no interpreter. execvp would hand such a file to sh, so
    // this case fails if the start relies on that behaviour.
    std::string no_shebang = tmp.path + "/no_shebang";
    std::ofstream(no_shebang) << "echo run by a shell\n";
    chmod(no_shebang.c_str(), 0755);
    struct Case {
        const char* name;
        std::vector<std::string> args;
    } cases[] = {
        {"unknown name", {"vantle-no-such-program-xyz"}},
        {"missing absolute path", {"/nonexistent/dir/tool"}},
        {"file without execute bit", {plain}},
        {"script without interpreter line (no shell fallback)", {no_shebang}},
        {"empty program name", {""}},
    };
    int before = count_fds();
    for (const Case& c : cases) {
        Tracked_Process p;
        p.exit_code = 7;
        EXPECT_FALSE(win_process_start(c.args, "", p)) << c.name;
        EXPECT_TRUE(is_zeroed(p)) << c.name;
    }
    // Each failed start may already have opened a pipe. An equal count shows that these ends are
    // closed again on the error path.
    EXPECT_EQ(count_fds(), before);
}

TEST(ProcessStart, MissingWorkingFolderFailsToStart) {
    Tracked_Process p;
    // The program itself can run, so the failure can only come from the folder. The child must not
    // quietly start in the parent's folder instead.
    EXPECT_FALSE(win_process_start({kHelpers + "/print_argv"}, "/nonexistent/folder", p));
    EXPECT_TRUE(is_zeroed(p));
}

TEST(ProcessStart, WorkingFolderIsUsed) {
    Temp_Dir tmp;
    Run_Result r = run({kHelpers + "/proc_helper", "cwd"}, tmp.path);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.output, tmp.path + "\n");
}

TEST(ProcessStart, ProgramNameIsFoundOnSearchPath) {
    Run_Result r = run({"sh", "-c", "echo found"});
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.output, "found\n");
    EXPECT_EQ(r.exit_code, 0);
}

TEST(ProcessArgs, ArgumentsArriveUnchanged) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
    } cases[] = {
        {"spaces", {"a b", "  lead and trail  "}},
        {"quotes", {"a\"b", "\"", "'single'", "a\\\"b"}},
        {"empty arguments kept", {"", "x", ""}},
        {"leading dash", {"-U", "--version", "-"}},
        {"trailing backslash and space", {"C:\\Program Files\\", "dir\\ "}},
        {"shell characters stay literal", {"$HOME", "`id`", "a;b|c&d", "*", "(x)[y]{z}"}},
        {"template and address", {"%(title)s [%(id)s].%(ext)s", "https://x.test/watch?v=a&list=b"}},
        {"utf-8 and newline", {"\xed\x95\x9c\xea\xb8\x80", "line1\nline2", "tab\there"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {kHelpers + "/print_argv"};
        // The helper prints the arguments after its own name, so the output is compared with the
        // case's list and not with the full command.
        args.insert(args.end(), c.args.begin(), c.args.end());
        Run_Result r = run(args);
        ASSERT_TRUE(r.started) << c.name;
        EXPECT_EQ(split_nul(r.output), c.args) << c.name;
        EXPECT_EQ(r.exit_code, 0) << c.name;
    }
}

TEST(ProcessOutput, StderrAndStdoutShareOnePipeInWriteOrder) {
    Run_Result r = run({kHelpers + "/proc_helper", "interleave", "200"});
    ASSERT_TRUE(r.started);
    // The helper writes to the two streams in turn. With a pipe for each, the order between them
    // would be lost; with one shared pipe, 400 lines have to come back exactly as written.
    std::string expected;
    for (int i = 0; i < 200; ++i) {
        expected += "out " + std::to_string(i) + "\n";
        expected += "err " + std::to_string(i) + "\n";
    }
    EXPECT_EQ(r.output, expected);
}

TEST(ProcessOutput, ChildReadingInputSeesEndAtOnce) {
    // The child gets an input that is already at its end, so a tool that asks a question cannot
    // hang waiting for an answer.
    Run_Result r = run({kHelpers + "/proc_helper", "stdin"});
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.output, "read=0 eof\n");
}

TEST(ProcessOutput, ReadIntoEmptyBufferIsNotDone) {
    Tracked_Process p;
    ASSERT_TRUE(win_process_start({"sleep", "300"}, "", p));
    char c;
    // A read of zero bytes returns 0, the same value that read gives at the end of a pipe. The two
    // must be kept apart, or a live child would be taken for finished.
    Process_Read_Result r = win_process_read(p, &c, 0);
    EXPECT_EQ(r.bytes, 0u);
    EXPECT_FALSE(r.done);
    win_process_close(p);
}

TEST(ProcessWait, ExitCodesAndCachedSecondWait) {
    // The codes run up to 255, the largest that an exit status can carry. 127 is a plain result
    // here and must not be mistaken for a failed start.
    for (int code : {0, 1, 3, 127, 255}) {
        Tracked_Process p;
        ASSERT_TRUE(win_process_start({kHelpers + "/proc_helper", "exit", std::to_string(code)}, "", p));
        read_all(p);
        EXPECT_EQ(win_process_wait(p), code);
        EXPECT_TRUE(p.exited);
        // The child is reaped: only the cached code can answer now.
        EXPECT_EQ(win_process_wait(p), code);
        win_process_close(p);
        EXPECT_EQ(p.process, 0);
        EXPECT_EQ(p.job, 0);
        EXPECT_EQ(p.stdout_read, 0);
    }
}

TEST(ProcessWait, NoProcessGivesMinusOne) {
    // A record that never held a process has to pass through each call: wait gives -1, read is
    // done at once, and kill and close change nothing. Clean-up code can therefore run without
    // checking whether the start worked.
    Tracked_Process p;
    EXPECT_EQ(win_process_wait(p), -1);
    Process_Read_Result r = win_process_read(p, nullptr, 0);
    EXPECT_TRUE(r.done);
    win_process_kill(p);
    win_process_close(p);
    EXPECT_TRUE(is_zeroed(p));
}

TEST(ProcessKill, KillEndsChildAndGrandchildAndReportsOne) {
    Tracked_Process p;
    // The shell prints the id of its background sleep and then waits, so both a child and a
    // grandchild are alive and hold the pipe when the kill comes.
    ASSERT_TRUE(win_process_start({"/bin/sh", "-c", "sleep 300 & echo $!; wait"}, "", p));
    std::string line = read_lines(p, 1);
    long grandchild = std::atol(line.c_str());
    // atol gives 0 for missing or unreadable text, so this stops the test before a meaningless id
    // is used.
    ASSERT_GT(grandchild, 0);
    // Saved now, because closing sets the id in the record to zero.
    long child = static_cast<long>(p.process);
    win_process_kill(p);
    read_all(p);  // ends because both writers died
    EXPECT_TRUE(p.stdout_eof);
    // A child ended by win_process_kill reports 1, so callers see an ordinary failure and need not
    // deal with signals.
    EXPECT_EQ(win_process_wait(p), 1);
    EXPECT_TRUE(wait_gone(grandchild));
    win_process_close(p);
    EXPECT_TRUE(media_process_gone(child));
}

TEST(ProcessKill, GrandchildHoldingPipeKeepsItOpenUntilClose) {
    Tracked_Process p;
    // Without the final wait the shell exits at once, while its sleep inherits the output and
    // keeps the pipe open.
    ASSERT_TRUE(win_process_start({"/bin/sh", "-c", "sleep 300 & echo $!"}, "", p));
    std::string line = read_lines(p, 1);
    long grandchild = std::atol(line.c_str());
    ASSERT_GT(grandchild, 0);
    EXPECT_EQ(win_process_wait(p), 0);  // the shell is gone, its sleep is not
    char buf[64];
    // The exit of the direct child is not the end of the output. The reads stay empty but not done
    // for as long as the grandchild holds the write end.
    for (int i = 0; i < 5; ++i) {
        Process_Read_Result r = win_process_read(p, buf, sizeof buf);
        EXPECT_FALSE(r.done);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(media_process_gone(grandchild));
    // Closing has to end the whole group even though its first process has already been waited
    // for; otherwise the sleep would outlive the record.
    win_process_close(p);
    EXPECT_TRUE(wait_gone(grandchild));
}

TEST(ProcessKill, CloseWithoutWaitEndsAndReapsChild) {
    Tracked_Process p;
    ASSERT_TRUE(win_process_start({"sleep", "300"}, "", p));
    long child = static_cast<long>(p.process);
    // On this platform job holds the process id of the guard, a second process that close must end
    // and reap along with the child.
    long guard = static_cast<long>(p.job);
    EXPECT_GT(guard, 0);
    win_process_close(p);
    EXPECT_TRUE(is_zeroed(p));
    // Reaped as well as ended: no /proc entry, not even a zombie.
    EXPECT_NE(access(("/proc/" + std::to_string(child)).c_str(), F_OK), 0);
    EXPECT_NE(access(("/proc/" + std::to_string(guard)).c_str(), F_OK), 0);
}

TEST(ProcessKill, KillFromAnotherThreadUnderOwnersLock) {
    std::mutex lock;
    Tracked_Process shared;
    bool active = false;
    // The start value is neither the -1 of an empty record nor the expected 1, so a thread that
    // gave up early is easy to tell apart.
    int code = -2;
    std::thread owner([&] {
        Tracked_Process p;
        if (!win_process_start({"sleep", "300"}, "", p)) return;
        {
            std::lock_guard<std::mutex> g(lock);
            // Other threads get a copy of the record under the lock, while the owner goes on
            // working with its own. The copy is enough to kill the group.
            shared = p;
            active = true;
        }
        // The owner reads without holding the lock. If it kept the lock during this long wait, the
        // other thread could never get in to kill the child.
        read_all(p);
        code = win_process_wait(p);
        {
            std::lock_guard<std::mutex> g(lock);
            active = false;
            // The shared copy is withdrawn before the owner closes its record, so no other thread
            // can kill through a record that has been closed.
            shared = Tracked_Process{};
        }
        win_process_close(p);
    });
    // The lock is taken afresh in each round and let go in between, which gives the owner the
    // chance to publish its record.
    for (;;) {
        std::lock_guard<std::mutex> g(lock);
        if (active) {
            win_process_kill(shared);
            break;
        }
    }
    owner.join();
    EXPECT_EQ(code, 1);
}

TEST(ProcessGuard, OwnerKilledBySigkillTakesItsChildrenAlong) {
    Tracked_Process owner;
    ASSERT_TRUE(win_process_start({kHelpers + "/spawn_tree"}, "", owner));
    // The helper starts a tree of its own and prints one line for the child and one for the
    // grandchild, so two whole lines are needed before parsing.
    std::string text = read_lines(owner, 2);
    long child = 0, grandchild = 0;
    ASSERT_EQ(sscanf(text.c_str(), "child %ld\ngrandchild %ld", &child, &grandchild), 2) << text;
    ASSERT_FALSE(media_process_gone(child));
    ASSERT_FALSE(media_process_gone(grandchild));
    // Only the owner dies; its children live in a group of their own.
    kill(static_cast<pid_t>(owner.process), SIGKILL);
    // SIGKILL cannot be caught, so the owner has no chance to clean up. Its children can only end
    // because the guard notices that the owner is gone.
    EXPECT_TRUE(wait_gone(child));
    EXPECT_TRUE(wait_gone(grandchild));
    read_all(owner);
    win_process_wait(owner);
    win_process_close(owner);
}

TEST(ProcessHygiene, NoDescriptorLeaksIntoChild) {
    int stray = open("/dev/null", O_RDONLY);  // deliberately inheritable
    ASSERT_GE(stray, 0);
    Run_Result r = run({kHelpers + "/proc_helper", "fds"});
    close(stray);
    ASSERT_TRUE(r.started);
    // Besides the stray file, the descriptors of the pipe and of the guard must not reach the
    // child either. A leaked write end would keep a pipe from ever ending.
    EXPECT_EQ(r.output, "0 1 2\n");
}

TEST(ProcessHygiene, NoDescriptorLeakOverManyCycles) {
    // With 200 rounds even a single descriptor lost per start adds up to 200, far from the equal
    // count expected below.
    int before = count_fds();
    for (int i = 0; i < 200; ++i) {
        Tracked_Process p;
        ASSERT_TRUE(win_process_start({"true"}, "", p));
        read_all(p);
        win_process_wait(p);
        win_process_close(p);
    }
    EXPECT_EQ(count_fds(), before);
}

struct Quote_Case {
    const char* name;
    std::vector<std::string> args;
    std::string expected;
};

TEST(WinCommandLine, QuotingRule) {
    const Quote_Case cases[] = {
        {"no arguments", {}, ""},
        {"plain words", {"yt-dlp.exe", "--version"}, "yt-dlp.exe --version"},
        {"empty argument", {"a", "", "b"}, "a \"\" b"},
        {"space", {"a b"}, "\"a b\""},
        {"trailing backslash with space", {"C:\\My Files\\"}, "\"C:\\My Files\\\\\""},
        {"embedded quote", {"a\"b"}, "\"a\\\"b\""},
        {"backslash before quote", {"a\\\"b"}, "\"a\\\\\\\"b\""},
        {"plain path unchanged", {"C:\\Tools\\bin\\yt-dlp.exe"}, "C:\\Tools\\bin\\yt-dlp.exe"},
        {"backslashes inside quoted text", {"a\\\\b c"}, "\"a\\\\b c\""},
        {"only backslashes, no quoting", {"\\\\"}, "\\\\"},
        {"output template", {"%(title)s [%(id)s].%(ext)s"}, "\"%(title)s [%(id)s].%(ext)s\""},
        {"address with = and &", {"https://x.test/watch?v=a&t=1"}, "\"https://x.test/watch?v=a&t=1\""},
        {"lone quote", {"\""}, "\"\\\"\""},
    };
    for (const Quote_Case& c : cases) {
        EXPECT_EQ(_build_win_command_line(c.args), c.expected) << c.name;
    }
}

TEST(WinCommandLine, EachForcingCharacterQuotes) {
    const std::string forcing = std::string(" \t\r\n\v") + "\"()[]{}^=;!'+,`~&|<>";
    // Five kinds of white space and twenty signs. The count catches a character lost to a wrong
    // escape in the literal, which the loop alone would not notice.
    ASSERT_EQ(forcing.size(), 25u);
    for (char c : forcing) {
        std::string arg = std::string("a") + c + "b";
        // The quote is the only one of these characters that also needs a backslash; the others
        // are just wrapped in quotes.
        std::string body = c == '"' ? std::string("a\\\"b") : arg;
        EXPECT_EQ(_build_win_command_line({arg}), "\"" + body + "\"") << "char " << int(c);
    }
    // These characters must not cause quoting on their own. The backslash is among them, so a
    // plain Windows path stays bare.
    for (char c : std::string("abcXYZ019-_./:\\@#$%*?")) {
        std::string arg = std::string("a") + c + "b";
        EXPECT_EQ(_build_win_command_line({arg}), arg) << "char " << int(c);
    }
}

}  // namespace
}  // namespace vantle
