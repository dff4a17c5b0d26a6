// Platform services with a controlled environment: folders from XDG_DATA_HOME / HOME, PATH search
// over a temporary folder of fake executables, detached shell hand-offs, file helpers and hashes.
#include "platform_win.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "media_downloads.h"
#include "media_fixture.h"

using namespace vantle;

namespace {

struct Env_Guard {
    std::string name;
    std::string old;
    bool had;
    Env_Guard(const char* n, const char* value) : name(n) {
        const char* v = std::getenv(n);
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

void write_script(const std::string& path, const std::string& body, bool exec = true) {
    ASSERT_TRUE(platform_write_file(path, "#!/bin/sh\n" + body));
    chmod(path.c_str(), exec ? 0755 : 0644);
}

// The shell's fake opener runs detached; on a loaded machine it may take a while to write.
bool wait_for_file(const std::string& path, std::string& out) {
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
    const Case cases[] = {
        {"xdg set", "/data/xdg", "/home/u", "/data/xdg/Vantle", "/home/u/Downloads/Vantle"},
        {"xdg with slash", "/data/xdg/", "/home/u", "/data/xdg/Vantle", "/home/u/Downloads/Vantle"},
        {"xdg empty", "", "/home/u", "/home/u/.local/share/Vantle", "/home/u/Downloads/Vantle"},
        {"xdg unset", nullptr, "/home/u", "/home/u/.local/share/Vantle", "/home/u/Downloads/Vantle"},
        {"nothing", nullptr, nullptr, exe, exe + "/Downloads"},
        {"home empty", nullptr, "", exe, exe + "/Downloads"},
    };
    for (const Case& c : cases) {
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
    EXPECT_NE(dir.back(), '/');
    EXPECT_TRUE(platform_dir_exists(dir));
}

TEST(PlatformFindInPath, SearchesExecutableRegularFiles) {
    Temp_Dir t;
    std::string a = t.path + "/a", b = t.path + "/b";
    ASSERT_TRUE(platform_create_dirs(a));
    ASSERT_TRUE(platform_create_dirs(b));
    ASSERT_TRUE(platform_create_dirs(a + "/tooldir"));
    write_script(a + "/notexec", "exit 0\n", false);
    write_script(b + "/notexec", "exit 0\n", true);
    write_script(a + "/both", "exit 0\n");
    write_script(b + "/both", "exit 0\n");
    write_script(b + "/tooldir", "exit 0\n");
    Env_Guard path("PATH", (a + "::" + b).c_str());

    struct Case {
        std::string name;
        bool found;
        std::string path;
    };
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
    // The fake records its arguments, its session and whether it can see our descriptors.
    write_script(bin + "/xdg-open",
                 "printf '%s|' \"$@\" >> '" + log + "'\n"
                 "if [ \"$(ps -o sid= -p $$ | tr -d ' ')\" = \"$$\" ] || [ \"$(ps -o sid= -p $$ | tr -d ' ')\" != \"" +
                     std::to_string(getsid(0)) + "\" ]; then echo own-session >> '" + log + "'; else echo shared-session >> '" + log + "'; fi\n");
    write_script(bin + "/dbus-send", "exit 1\n");
    Env_Guard path("PATH", (bin + ":/usr/bin:/bin").c_str());

    std::string tricky = t.path + "/a b; $(touch " + t.path + "/pwned) 'q\".mp4";
    platform_open_file(tricky);
    std::string out;
    ASSERT_TRUE(wait_for_file(log, out));
    EXPECT_EQ(out, tricky + "|own-session\n");
    EXPECT_FALSE(platform_file_exists(t.path + "/pwned"));

    // Reveal falls back to opening the folder when the file manager service does not answer.
    platform_delete_file(log);
    platform_reveal_in_explorer(t.path + "/sub dir/video.mp4");
    ASSERT_TRUE(wait_for_file(log, out));
    EXPECT_EQ(out, t.path + "/sub dir|own-session\n");

    // Empty paths start nothing.
    platform_delete_file(log);
    platform_open_file("");
    platform_open_folder("");
    platform_reveal_in_explorer("");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(platform_file_exists(log));
}

TEST(PlatformShell, RevealAsksTheFileManagerServiceWithAFileUri) {
    Temp_Dir t;
    std::string bin = t.path + "/bin";
    ASSERT_TRUE(platform_create_dirs(bin));
    std::string log = t.path + "/log";
    write_script(bin + "/dbus-send", "printf '%s|' \"$@\" >> '" + log + "'\necho >> '" + log + "'\nexit 0\n");
    write_script(bin + "/xdg-open", "echo fallback >> '" + log + "'\n");
    Env_Guard path("PATH", (bin + ":/usr/bin:/bin").c_str());
    platform_reveal_in_explorer("/videos/a b%.mp4");
    std::string out;
    ASSERT_TRUE(wait_for_file(log, out));
    EXPECT_NE(out.find("org.freedesktop.FileManager1.ShowItems|array:string:file:///videos/a%20b%25.mp4|string:|"),
              std::string::npos)
        << out;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    platform_read_file(log, out);
    EXPECT_EQ(out.find("fallback"), std::string::npos);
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
    EXPECT_EQ(platform_sha256_file(f), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(platform_md5_file(f), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(platform_sha256_file(deep + "/missing"), "");
    EXPECT_TRUE(platform_write_file(deep + "/g.txt", "old"));
    EXPECT_TRUE(platform_rename_replace(f, deep + "/g.txt"));
    EXPECT_TRUE(platform_read_file(deep + "/g.txt", data));
    EXPECT_EQ(data, "abc");
    EXPECT_FALSE(platform_file_exists(f));
    EXPECT_TRUE(platform_copy_file(deep + "/g.txt", deep + "/h.txt"));
    auto names = platform_list_dir(deep);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"g.txt", "h.txt"}));
    EXPECT_FALSE(platform_read_file(deep + "/missing", data));
    EXPECT_TRUE(platform_delete_tree(t.path + "/x"));
    EXPECT_FALSE(platform_dir_exists(t.path + "/x"));
    EXPECT_EQ(platform_join("a", "b"), "a/b");
    EXPECT_EQ(platform_join("a/", "b"), "a/b");
    EXPECT_EQ(platform_join("", "b"), "b");
    EXPECT_EQ(platform_folder_part("/a/b/c.ini"), "/a/b");
    EXPECT_EQ(platform_folder_part("C:\\Data\\vantle.ini"), "C:\\Data");
    EXPECT_EQ(platform_folder_part("a/b\\c"), "a/b");
    EXPECT_EQ(platform_folder_part("vantle.ini"), "");
    EXPECT_EQ(platform_folder_part("/x"), "");
}
