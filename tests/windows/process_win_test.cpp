// The Windows process layer against a real Windows child (win_child, built with the C run-time's
// argument splitter): the quoting rule end to end, merged output, NUL input, job kills and
// kill-on-close, exit codes, working folders and start failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "process_win.h"
#include "win_test_support.h"

namespace vantle {
namespace {

using test::Win_Run;
using test::Win_Watch;

const std::string& child() {
    static const std::string path = test::win_helper("win_child");
    return path;
}

std::vector<std::string> split_nul(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\0') {
            out.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

// Reads until a whole "grandchild PID" line arrived; returns the id or 0.
unsigned long read_grandchild_pid(Tracked_Process& p) {
    std::string out;
    char buf[256];
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (out.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
        Process_Read_Result r = win_process_read(p, buf, sizeof buf);
        out.append(buf, r.bytes);
        if (r.done) break;
        if (r.bytes == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (out.rfind("grandchild ", 0) != 0) return 0;
    return std::stoul(out.substr(11));
}

TEST(WinProcessArgs, EveryQuotingCaseArrivesUnchanged) {
    std::vector<std::string> rows = {
        "",                                   // empty argument
        "plain",
        "a b",
        "C:\\Program Files\\",               // trailing backslash with a space
        "C:\\Videos\\sub\\",                  // trailing backslash, nothing forcing quotes
        "C:\\plain\\path\\file.mp4",          // backslashes only
        "a\"b",                               // embedded quote
        "a\\\"b",                             // backslash before a quote
        "a\\\\\"b",                           // two backslashes before a quote
        "\"",
        "\"\"",
        "\\",
        "\\\\server\\share\\with space\\",
        "end with two\\\\",
        "\"quoted whole\"",
        "%(title)s [%(id)s].%(ext)s",         // yt-dlp output template
        "https://www.youtube.com/watch?v=abc&list=PL1&index=2",
        "bestvideo[height<=1080]+bestaudio/best",
        "tab\there",
        "line\nbreak",
        "carriage\rreturn",
        "vertical\vtab",
        "영상 제목 [한국어].mp4",                 // UTF-8 beyond the ANSI code page
        "  leading and trailing  ",
        "",                                   // empty again, between others
    };
    // Every character that forces quoting, alone inside a word.
    for (char c : std::string(" \t\r\n\v\"()[]{}^=;!'+,`~&|<>")) rows.push_back(std::string("x") + c + "y");
    rows.push_back("");  // and an empty last argument

    std::vector<std::string> args = {child(), "args"};
    args.insert(args.end(), rows.begin(), rows.end());
    Win_Run run = test::win_run(args);
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exit_code, 0);
    std::vector<std::string> got = split_nul(run.output);
    ASSERT_EQ(got.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(got[i], rows[i]) << "row " << i;
}

TEST(WinProcessArgs, EachRowAloneArrivesUnchanged) {
    // Quoting of one argument must not lean on its neighbours.
    for (const std::string& row : {std::string(""), std::string("C:\\Program Files\\"), std::string("a\\\"b"),
                                   std::string("x&y"), std::string("\\\\")}) {
        Win_Run run = test::win_run({child(), "args", row});
        ASSERT_TRUE(run.ended);
        std::vector<std::string> got = split_nul(run.output);
        ASSERT_EQ(got.size(), 1u) << row;
        EXPECT_EQ(got[0], row);
    }
}

TEST(WinProcessStart, EmptyListAndMissingProgramGiveZeroedRecord) {
    Tracked_Process p;
    p.exit_code = 7;
    EXPECT_FALSE(win_process_start({}, "", p));
    EXPECT_EQ(p.process, 0);
    EXPECT_EQ(p.job, 0);
    EXPECT_EQ(p.stdout_read, 0);
    EXPECT_EQ(p.exit_code, 0);

    Tracked_Process q;
    EXPECT_FALSE(win_process_start({"C:\\no\\such\\program-vantle.exe"}, "", q));
    EXPECT_EQ(q.process, 0);
    EXPECT_EQ(q.stdout_read, 0);
    EXPECT_FALSE(q.exited);
}

TEST(WinProcessStart, WorkingFolderIsUsed) {
    test::Win_Temp_Dir dir;
    ASSERT_FALSE(dir.path.empty());
    Win_Run run = test::win_run({child(), "cwd"}, dir.path);
    ASSERT_TRUE(run.ended);
    // The child may report a trailing backslash-free long form of the same folder.
    EXPECT_EQ(run.output, dir.path);
}

TEST(WinProcessOutput, StderrAndStdoutShareOnePipeInWriteOrder) {
    Win_Run run = test::win_run({child(), "interleave", "50"});
    ASSERT_TRUE(run.ended);
    std::string expected;
    for (int i = 0; i < 50; ++i) expected += "out " + std::to_string(i) + "\nerr " + std::to_string(i) + "\n";
    EXPECT_EQ(run.output, expected);
}

TEST(WinProcessOutput, StandardInputIsTheNullDevice) {
    Win_Run run = test::win_run({child(), "stdin"});
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.output, "eof 0\n");
    EXPECT_EQ(run.exit_code, 0);
}

TEST(WinProcessOutput, ReadIntoEmptyBufferIsNotDone) {
    Tracked_Process p;
    ASSERT_TRUE(win_process_start({child(), "sleep"}, "", p));
    char buf[1];
    Process_Read_Result r = win_process_read(p, buf, 0);
    EXPECT_EQ(r.bytes, 0u);
    EXPECT_FALSE(r.done);
    win_process_kill(p);
    std::string out;
    EXPECT_TRUE(test::win_read_all(p, out));
    win_process_close(p);
}

TEST(WinProcessWait, ExitCodesSignExtendedAndCached) {
    struct Case {
        const char* code;
        int expected;
    };
    for (Case c : {Case{"0", 0}, Case{"3", 3}, Case{"255", 255}, Case{"-1", -1}, Case{"-1073741819", -1073741819}}) {
        Tracked_Process p;
        ASSERT_TRUE(win_process_start({child(), "exit", c.code}, "", p));
        std::string out;
        EXPECT_TRUE(test::win_read_all(p, out));
        EXPECT_EQ(win_process_wait(p), c.expected) << c.code;
        EXPECT_TRUE(p.exited);
        // The second wait answers from the record, even with the handle gone.
        Os_Handle process = p.process;
        p.process = 0;
        EXPECT_EQ(win_process_wait(p), c.expected);
        p.process = process;
        win_process_close(p);
        EXPECT_EQ(p.process, 0);
        EXPECT_EQ(p.job, 0);
        EXPECT_EQ(p.stdout_read, 0);
    }
    Tracked_Process none;
    EXPECT_EQ(win_process_wait(none), -1);
    Process_Read_Result r = win_process_read(none, nullptr, 0);
    EXPECT_TRUE(r.done);
}

TEST(WinProcessKill, KillEndsChildAndGrandchildWithCodeOne) {
    Tracked_Process p;
    ASSERT_TRUE(win_process_start({child(), "tree"}, "", p));
    EXPECT_NE(p.job, 0);
    unsigned long pid = read_grandchild_pid(p);
    ASSERT_NE(pid, 0u);
    Win_Watch grandchild(pid);
    ASSERT_NE(grandchild.handle, nullptr);

    win_process_kill(p);
    std::string rest;
    if (!test::win_read_all(p, rest)) {  // both writers are gone: the pipe ends
        win_process_close(p);
        FAIL() << "the pipe did not end after the kill";
    }
    EXPECT_TRUE(p.stdout_eof);
    EXPECT_EQ(win_process_wait(p), 1);
    EXPECT_TRUE(grandchild.ends());
    EXPECT_EQ(grandchild.exit_code(), 1);
    win_process_close(p);
}

TEST(WinProcessKill, ClosingTheJobEndsASurvivingGrandchild) {
    Tracked_Process p;
    ASSERT_TRUE(win_process_start({child(), "tree-exit"}, "", p));
    unsigned long pid = read_grandchild_pid(p);
    ASSERT_NE(pid, 0u);
    Win_Watch grandchild(pid);
    ASSERT_NE(grandchild.handle, nullptr);

    EXPECT_EQ(win_process_wait(p), 0);
    // The child is gone but the grandchild still holds the pipe's write end.
    char buf[64];
    Process_Read_Result r = win_process_read(p, buf, sizeof buf);
    EXPECT_FALSE(r.done);
    EXPECT_FALSE(grandchild.ends(0));

    win_process_close(p);
    EXPECT_TRUE(grandchild.ends());
}

TEST(WinProcessKill, KillFromAnotherThreadWhileTheOwnerReads) {
    Tracked_Process p;
    ASSERT_TRUE(win_process_start({child(), "sleep"}, "", p));
    Tracked_Process copy = p;  // what an owner keeps in its shared state
    std::thread killer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        win_process_kill(copy);
    });
    std::string out;
    bool ended = test::win_read_all(p, out);
    killer.join();
    if (!ended) {
        win_process_close(p);  // the job's kill-on-close ends it; never wait on a live child here
        FAIL() << "the kill from the other thread did not end the child";
    }
    EXPECT_EQ(win_process_wait(p), 1);
    win_process_close(p);
}

TEST(WinProcessStart, ConcurrentStartsDoNotHoldEachOthersPipes) {
    // Each child must see only its own pipe: a quick child's reader reaches the end while
    // long-running children started at the same moment from other threads are still alive.
    constexpr int kSleepers = 6;
    std::vector<Tracked_Process> sleepers(kSleepers);
    std::vector<std::thread> threads;
    std::vector<bool> quick_ended(kSleepers, false);
    for (int i = 0; i < kSleepers; ++i) {
        threads.emplace_back([&, i] {
            ASSERT_TRUE(win_process_start({child(), "sleep"}, "", sleepers[i]));
        });
        threads.emplace_back([&, i] {
            for (int round = 0; round < 3; ++round) {
                Win_Run run = test::win_run({child(), "exit", "0"}, "", 30);
                if (!run.ended) return;
            }
            quick_ended[i] = true;
        });
    }
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < kSleepers; ++i) EXPECT_TRUE(quick_ended[i]) << "quick run " << i << " never saw its pipe end";
    for (Tracked_Process& s : sleepers) {
        win_process_kill(s);
        std::string out;
        test::win_read_all(s, out);
        win_process_wait(s);
        win_process_close(s);
    }
}

}  // namespace
}  // namespace vantle
