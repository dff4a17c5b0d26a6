// Platform services with a controlled environment: folders from XDG_DATA_HOME / HOME, PATH search
// over a temporary folder of fake executables, detached shell hand-offs, file helpers (the capped
// read of link files among them) and hashes.
#include "platform_win.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "media_downloads.h"
#include "media_fixture.h"
#include "opener.h"

using namespace vantle;

namespace {

// Sets an environment variable for one scope and puts the former state back at its end. A null
// value removes the variable, which is not the same as setting it to an empty string.
struct Env_Guard {
    std::string name;
    std::string old;
    bool had;
    Env_Guard(const char* n, const char* value) : name(n) {
        const char* v = std::getenv(n);
        // Kept apart from the old text, because a variable that was set but empty has to come back
        // as empty and not as unset.
        had = v != nullptr;
        if (had) old = v;
        if (value) setenv(n, value, 1);
        else unsetenv(n);
    }
    ~Env_Guard() {
        if (had) setenv(name.c_str(), old.c_str(), 1);
        else unsetenv(name.c_str());
    }
};

using test::Temp_Dir;

// ASSERT_TRUE leaves only this helper when the write fails, so the calling test goes on and fails
// at a later check. Scripts with exec set to false serve as files that the search must pass over.
void write_script(const std::string& path, const std::string& body, bool exec = true) {
    ASSERT_TRUE(platform_write_file(path, "#!/bin/sh\n" + body));
    chmod(path.c_str(), exec ? 0755 : 0644);
}

// The shell's fake opener runs detached; on a loaded machine it may take a while to write.
bool wait_for_file(const std::string& path, std::string& out) {
    // A file counts as complete only when it ends in a line break, so a half-written log is not
    // taken for the result. Each fake whose output is awaited therefore has to finish with a
    // newline.
    return test::wait_until([&] { return platform_read_file(path, out) && !out.empty() && out.back() == '\n'; }, 60000);
}

}  // namespace

TEST(PlatformFolders, AppDataAndDownloadsFollowTheEnvironment) {
    struct Case {
        const char* name;
        const char* xdg;
        const char* home;
        std::string app_data;
        std::string downloads;
    };
    std::string exe = platform_get_exe_dir();
    // An empty variable is treated like a missing one. With no usable HOME both folders fall back
    // to the program's own folder: the data folder is that folder itself, without "Vantle" added,
    // and downloads go to "Downloads" below it.
    const Case cases[] = {
        {"xdg set", "/data/xdg", "/home/u", "/data/xdg/Vantle", "/home/u/Downloads/Vantle"},
        {"xdg with slash", "/data/xdg/", "/home/u", "/data/xdg/Vantle", "/home/u/Downloads/Vantle"},
        {"xdg empty", "", "/home/u", "/home/u/.local/share/Vantle", "/home/u/Downloads/Vantle"},
        {"xdg unset", nullptr, "/home/u", "/home/u/.local/share/Vantle", "/home/u/Downloads/Vantle"},
        {"nothing", nullptr, nullptr, exe, exe + "/Downloads"},
        {"home empty", nullptr, "", exe, exe + "/Downloads"},
    };
    for (const Case& c : cases) {
        // Both guards end with the loop body, so each case starts from the real environment and
        // not from the values of the case before.
        Env_Guard xdg("XDG_DATA_HOME", c.xdg);
        Env_Guard home("HOME", c.home);
        EXPECT_EQ(platform_app_data_dir(), c.app_data) << c.name;
        EXPECT_EQ(platform_default_downloads_dir(), c.downloads) << c.name;
        EXPECT_FALSE(platform_default_downloads_dir().empty()) << c.name;
    }
}

TEST(PlatformFolders, ExeDirIsTheFolderOfThisTestBinary) {
    std::string dir = platform_get_exe_dir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.front(), '/');
    // Callers append "/name" to this folder, as the expected "/Downloads" path above does, so it
    // must not end in a slash itself.
    EXPECT_NE(dir.back(), '/');
    EXPECT_TRUE(platform_dir_exists(dir));
}

TEST(PlatformFindInPath, SearchesExecutableRegularFiles) {
    Temp_Dir t;
    std::string a = t.path + "/a", b = t.path + "/b";
    ASSERT_TRUE(platform_create_dirs(a));
    ASSERT_TRUE(platform_create_dirs(b));
    // The first folder holds a directory called "tooldir" and the second a script of that name, so
    // only a search that checks the file type gets to the script.
    ASSERT_TRUE(platform_create_dirs(a + "/tooldir"));
    write_script(a + "/notexec", "exit 0\n", false);
    write_script(b + "/notexec", "exit 0\n", true);
    write_script(a + "/both", "exit 0\n");
    write_script(b + "/both", "exit 0\n");
    write_script(b + "/tooldir", "exit 0\n");
    // The doubled colon leaves an empty entry between the two folders. The hits in the second
    // folder show that the search carries on past it.
    Env_Guard path("PATH", (a + "::" + b).c_str());

    struct Case {
        std::string name;
        bool found;
        std::string path;
    };
    // A name with a slash is checked as a path and never searched for: the first folder's
    // "notexec" is not found, although a runnable file of that name lies in the second.
    const Case cases[] = {
        {"", false, ""},
        {"both", true, a + "/both"},             // first folder wins
        {"notexec", true, b + "/notexec"},       // a non-executable file is skipped
        {"tooldir", true, b + "/tooldir"},       // a folder of that name is skipped
        {"missing", false, ""},
        {b + "/both", true, b + "/both"},        // a path is taken as it is
        {a + "/notexec", false, ""},
        {"./missing/x", false, ""},
    };
    for (const Case& c : cases) {
        Find_Result r = platform_find_in_path(c.name);
        EXPECT_EQ(r.found, c.found) << c.name;
        EXPECT_EQ(r.path, c.path) << c.name;
    }
}

TEST(PlatformShell, HandsPathsOverUnchangedAndDetached) {
    Temp_Dir t;
    std::string bin = t.path + "/bin";
    ASSERT_TRUE(platform_create_dirs(bin));
    std::string log = t.path + "/log";
    // The fake records its arguments, its session and whether it can see our descriptors, and
    // whose child it is: ours, not a forked copy of the program standing in between.
    write_script(bin + "/xdg-open",
                 "printf '%s|' \"$@\" >> '" + log + "'\n"
                 "echo \"$PPID\" > '" + log + ".parent'\n"
                 "if [ \"$(ps -o sid= -p $$ | tr -d ' ')\" = \"$$\" ] || [ \"$(ps -o sid= -p $$ | tr -d ' ')\" != \"" +
                     std::to_string(getsid(0)) + "\" ]; then echo own-session >> '" + log + "'; else echo shared-session >> '" + log + "'; fi\n");
    // With a failing dbus-send the file manager service seems not to answer, which sends the later
    // reveal down its fallback path.
    write_script(bin + "/dbus-send", "exit 1\n");
    // The fakes come first and so hide any real xdg-open. The system folders are still needed,
    // because the fake itself calls ps and tr.
    Env_Guard path("PATH", (bin + ":/usr/bin:/bin").c_str());
    Opener opener;

    // The name holds spaces, a semicolon, a command substitution and both kinds of quote. If any
    // step passed it through a shell, touch would run and leave the "pwned" file behind.
    std::string tricky = t.path + "/a b; $(touch " + t.path + "/pwned) 'q\".mp4";
    ASSERT_TRUE(platform_create_dirs(platform_folder_part(tricky)));  // the path holds a slash of its own
    ASSERT_TRUE(platform_write_file(tricky, "v"));
    opener_open(opener, tricky);
    std::string out;
    ASSERT_TRUE(wait_for_file(log, out));
    // The fake prints a bar after each argument, so a single bar at the end proves that the path
    // arrived as one argument.
    EXPECT_EQ(out, tricky + "|own-session\n");
    EXPECT_FALSE(platform_file_exists(t.path + "/pwned"));
    std::string parent;
    ASSERT_TRUE(wait_for_file(log + ".parent", parent));
    EXPECT_EQ(parent, std::to_string(getpid()) + "\n");

    // Reveal falls back to opening the folder when the file manager service does not answer.
    platform_delete_file(log);
    ASSERT_TRUE(platform_create_dirs(t.path + "/sub dir"));
    ASSERT_TRUE(platform_write_file(t.path + "/sub dir/video.mp4", "v"));
    opener_reveal(opener, t.path + "/sub dir/video.mp4");
    ASSERT_TRUE(wait_for_file(log, out));
    // The fallback hands over the folder and not the file, again as a single argument despite the
    // space.
    EXPECT_EQ(out, t.path + "/sub dir|own-session\n");

    // Empty paths start nothing.
    platform_delete_file(log);
    opener_open(opener, "");
    opener_reveal(opener, "");
    // There is no event to wait for when nothing should happen. The pause gives an opener that was
    // started by mistake time to write its log.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(platform_file_exists(log));
    opener_shutdown(opener);
    // Failures are taken only here, so the list covers the whole test: neither a reveal that fell
    // back nor an empty path counts as a failure.
    EXPECT_TRUE(opener_take_failures(opener).empty());
}

TEST(PlatformShell, RevealAsksTheFileManagerServiceWithAFileUri) {
    Temp_Dir t;
    std::string bin = t.path + "/bin";
    ASSERT_TRUE(platform_create_dirs(bin));
    std::string log = t.path + "/log";
    // The extra echo ends the record with the newline that wait_for_file looks for, and exit 0
    // stands for a service that answered.
    write_script(bin + "/dbus-send", "printf '%s|' \"$@\" >> '" + log + "'\necho >> '" + log + "'\nexit 0\n");
    write_script(bin + "/xdg-open", "echo fallback >> '" + log + "'\n");
    Env_Guard path("PATH", (bin + ":/usr/bin:/bin").c_str());
    Opener opener;
    ASSERT_TRUE(platform_write_file(t.path + "/a b%.mp4", "v"));
    opener_reveal(opener, t.path + "/a b%.mp4");
    std::string out;
    ASSERT_TRUE(wait_for_file(log, out));
    // The path becomes a file URI: a space turns into %20 and a percent sign into %25, while
    // slashes stay. The percent sign matters, since a bare one would be read as the start of an
    // escape.
    EXPECT_NE(out.find("org.freedesktop.FileManager1.ShowItems|array:string:file://" + t.path + "/a%20b%25.mp4|string:|"),
              std::string::npos)
        << out;
    // A fallback would start only after dbus-send has ended, so the log is read again after a
    // pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    platform_read_file(log, out);
    EXPECT_EQ(out.find("fallback"), std::string::npos);
    opener_shutdown(opener);
}

// Open, Play and Reveal say when nothing could be started: the opener failed, no file manager
// answered and the folder could not be opened either, no opener is installed, or the file is gone.
// A start that worked says nothing. The answer comes from the reaper, never from the caller waiting.
TEST(PlatformShell, FailuresAreReportedByName) {
    struct Case {
        const char* name;
        const char* xdg_open;   // the fake's body; null: no xdg-open on the search path
        const char* dbus_send;
        bool reveal;
        bool file_there;
        bool fails;
    };
    // Opening fails when xdg-open is absent or returns anything but 0. Revealing fails only when
    // both the service and the fallback fail, so either one alone is enough. A missing file is a
    // failure whatever the fakes would have returned.
    const Case cases[] = {
        {"opener_works", "exit 0\n", "exit 1\n", false, true, false},
        {"opener_exits_1", "exit 1\n", "exit 1\n", false, true, true},
        {"opener_exits_4", "exit 4\n", "exit 1\n", false, true, true},
        {"no_opener", nullptr, "exit 1\n", false, true, true},
        {"file_gone", "exit 0\n", "exit 0\n", false, false, true},
        {"reveal_service_works", "exit 1\n", "exit 0\n", true, true, false},
        {"reveal_falls_back", "exit 0\n", "exit 1\n", true, true, false},
        {"reveal_nothing_works", "exit 1\n", "exit 1\n", true, true, true},
        {"reveal_file_gone", "exit 0\n", "exit 0\n", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Temp_Dir t;
        const std::string bin = t.path + "/bin";
        ASSERT_TRUE(platform_create_dirs(bin));
        const std::string log = t.path + "/ran";
        // Each fake logs its name before it exits, so an empty log means that neither was run, not
        // merely that one failed.
        if (c.xdg_open) write_script(bin + "/xdg-open", "echo xdg-open >> '" + log + "'\n" + c.xdg_open);
        write_script(bin + "/dbus-send", "echo dbus-send >> '" + log + "'\n" + c.dbus_send);
        // The search path holds the fakes alone, so the case without an opener cannot pick up an
        // installed one. The scripts run all the same, because /bin/sh is named by its full path
        // and echo and exit are built into the shell.
        Env_Guard path("PATH", bin.c_str());
        const std::string file = t.path + "/Clip [id].mp4";
        if (c.file_there) ASSERT_TRUE(platform_write_file(file, "v"));
        Opener opener;
        if (c.reveal) opener_reveal(opener, file);
        else opener_open(opener, file);
        // The hand-off ends by itself; the reaper has its answer once no watch is left.
        EXPECT_TRUE(test::wait_until([&] {
            // The reaper changes this list from its own thread, so it is read under the lock.
            // opener_open has its watch listed by the time it returns, as the shutdown test
            // checks, so for an open an empty list means finished and not still to come.
            std::lock_guard<std::mutex> hold(opener.lock);
            return opener.watching.empty();
        }));
        const std::vector<std::string> failed = opener_take_failures(opener);
        // A failure is reported once and by file name only, without the folder, even when a reveal
        // went through two failing steps.
        EXPECT_EQ(failed, c.fails ? std::vector<std::string>{"Clip [id].mp4"} : std::vector<std::string>{});
        std::string ran;
        // The result is ignored on purpose: when nothing ran there is no log to read, and the text
        // is expected to be empty.
        platform_read_file(log, ran);
        if (!c.file_there) EXPECT_EQ(ran, "") << "nothing runs for a file that is gone";
        opener_shutdown(opener);
    }
}

// The reaper of a hand-off that never ends (a player xdg-open waits for) stops with shutdown.
TEST(PlatformShell, ShutdownDoesNotWaitForARunningHandOff) {
    Temp_Dir t;
    const std::string bin = t.path + "/bin";
    ASSERT_TRUE(platform_create_dirs(bin));
    const std::string pid_file = t.path + "/pid";
    // exec replaces the shell with sleep under the same process id, so the number written to the
    // file is also that of the sleeper.
    write_script(bin + "/xdg-open", "echo $$ > '" + pid_file + "'\nexec sleep 600\n");
    Env_Guard path("PATH", (bin + ":/usr/bin:/bin").c_str());
    Opener opener;
    opener_open(opener, t.path);
    {
        // The block gives the lock back before the shutdown below, because the reaper needs it to
        // finish its work.
        std::lock_guard<std::mutex> hold(opener.lock);
        EXPECT_EQ(opener.watching.size(), 1u);
    }
    std::string pid;
    ASSERT_TRUE(wait_for_file(pid_file, pid));
    // The sleeper has minutes left, so a shutdown that waited for it would stall the test here.
    opener_shutdown(opener);
    EXPECT_TRUE(opener_take_failures(opener).empty());
    // The test ends the sleeper itself, so that it does not linger for the rest of its 600
    // seconds.
    kill(static_cast<pid_t>(std::stol(pid)), SIGKILL);
}

TEST(PlatformFiles, CappedReadTakesRegularFilesUpToTheLimitOnly) {
    Temp_Dir t;
    const std::string file = t.path + "/links.txt";
    ASSERT_TRUE(platform_write_file(file, "0123456789"));
    // Opening a pipe for reading normally blocks until a writer turns up, and none ever does here.
    // A reader that simply opened the path would hang.
    ASSERT_EQ(mkfifo((t.path + "/pipe.txt").c_str(), 0600), 0);
    ASSERT_TRUE(platform_create_dirs(t.path + "/folder.txt"));
    struct Case {
        std::string path;
        size_t max;
        Platform_Read want;
        std::string text;
    };
    // The limit is inclusive: ten bytes fit a limit of 10 and are too large for 9. A file over the
    // limit gives no text at all, not its first nine bytes.
    const std::vector<Case> cases = {
        {file, 10, Platform_Read::Ok, "0123456789"},
        {file, 100, Platform_Read::Ok, "0123456789"},
        {file, 9, Platform_Read::Too_Large, ""},
        {t.path + "/pipe.txt", 100, Platform_Read::Unreadable, ""},  // never waited on
        {t.path + "/folder.txt", 100, Platform_Read::Unreadable, ""},
        {t.path + "/missing.txt", 100, Platform_Read::Unreadable, ""},
        {"/dev/zero", 100, Platform_Read::Unreadable, ""},  // a device that never ends
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " max " + std::to_string(c.max));
        // The old content shows whether a failed read clears the output, so that a caller cannot
        // mistake earlier text for the file's.
        std::string out = "stale";
        EXPECT_EQ(platform_read_regular_file(c.path, c.max, out), c.want);
        EXPECT_EQ(out, c.text);
    }
}

TEST(PlatformFiles, WriteReadRenameListDeleteAndHash) {
    Temp_Dir t;
    std::string deep = t.path + "/x/y/z";
    EXPECT_TRUE(platform_create_dirs(deep));
    EXPECT_TRUE(platform_create_dirs(deep));  // existing is fine
    std::string f = deep + "/f.txt";
    EXPECT_TRUE(platform_write_file(f, "abc"));
    std::string data;
    EXPECT_TRUE(platform_read_file(f, data));
    EXPECT_EQ(data, "abc");
    // Both hashes are written as lower-case hex and cover exactly the three bytes "abc", so an
    // added line break would change them.
    EXPECT_EQ(platform_sha256_file(f), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(platform_md5_file(f), "900150983cd24fb0d6963f7d28e17f72");
    // A file that cannot be read gives an empty string, which differs from the hash of an empty
    // file.
    EXPECT_EQ(platform_sha256_file(deep + "/missing"), "");
    EXPECT_TRUE(platform_write_file(deep + "/g.txt", "old"));
    // The target already exists with other text. The rename has to replace it in one call and
    // leave no source behind.
    EXPECT_TRUE(platform_rename_replace(f, deep + "/g.txt"));
    EXPECT_TRUE(platform_read_file(deep + "/g.txt", data));
    EXPECT_EQ(data, "abc");
    EXPECT_FALSE(platform_file_exists(f));
    EXPECT_TRUE(platform_copy_file(deep + "/g.txt", deep + "/h.txt"));
    auto names = platform_list_dir(deep);
    // The order of a folder listing is not promised, so the names are sorted before they are
    // compared. The exact match also shows that "." and ".." are left out.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"g.txt", "h.txt"}));
    EXPECT_FALSE(platform_read_file(deep + "/missing", data));
    EXPECT_TRUE(platform_delete_tree(t.path + "/x"));
    EXPECT_FALSE(platform_dir_exists(t.path + "/x"));
    // Exactly one slash ends up between the parts, and an empty first part adds none, so "b" stays
    // relative.
    EXPECT_EQ(platform_join("a", "b"), "a/b");
    EXPECT_EQ(platform_join("a/", "b"), "a/b");
    EXPECT_EQ(platform_join("", "b"), "b");
    EXPECT_EQ(platform_folder_part("/a/b/c.ini"), "/a/b");
    EXPECT_EQ(platform_folder_part("C:\\Data\\vantle.ini"), "C:\\Data");
    // The cut is at the last separator of either kind, so "a/b\c" gives "a/b". A file directly
    // under the root gives an empty string and not "/".
    EXPECT_EQ(platform_folder_part("a/b\\c"), "a/b");
    EXPECT_EQ(platform_folder_part("vantle.ini"), "");
    EXPECT_EQ(platform_folder_part("/x"), "");
}
