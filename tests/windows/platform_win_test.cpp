// Windows platform services: the per-user data folder and its LOCALAPPDATA override, the default
// downloads folder, the program's folder (also for a program in a drive's root), search-path
// lookup with and without ".exe", and the UTF-8 file helpers over the wide API (reads held to a
// size limit among them).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "opener.h"
#include "platform_win.h"
#include "process_win.h"
#include "win_test_support.h"

namespace vantle {
namespace {

using test::Env_Override;

// The size check comes first because text.size() - tail.size() is unsigned and would wrap for a
// tail longer than the text, making compare throw. An empty tail matches any text.
bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Folds only A to Z. The bytes of multi-byte UTF-8 characters lie outside that range and pass
// unchanged, so the path comparisons below ignore ASCII case and nothing else.
std::string lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return s;
}

TEST(WinPlatformFolders, LocalAppDataOverrideAndFallback) {
    {
        // Each override ends with its block, so the next case starts from the real environment
        // again.
        Env_Override local("LOCALAPPDATA", "D:\\Data");
        EXPECT_EQ(platform_app_data_dir(), "D:\\Data\\Vantle");
    }
    {
        // A base that already ends in a backslash must not give "D:\Data\\Vantle".
        Env_Override local("LOCALAPPDATA", "D:\\Data\\");
        EXPECT_EQ(platform_app_data_dir(), "D:\\Data\\Vantle");
    }
    const std::string profile = test::win_env("USERPROFILE");
    // With an empty profile the expected path would shrink to "\AppData\Local\Vantle" and the
    // comparison would prove little, so the test stops here.
    ASSERT_FALSE(profile.empty());
    for (bool unset : {true, false}) {
        Env_Override local("LOCALAPPDATA", "", unset);  // unset, then set but empty
        EXPECT_EQ(platform_app_data_dir(), profile + "\\AppData\\Local\\Vantle") << "unset=" << unset;
    }
}

TEST(WinPlatformFolders, DefaultDownloadsFolderUnderTheProfile) {
    const std::string dir = platform_default_downloads_dir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir, test::win_env("USERPROFILE") + "\\Downloads\\Vantle");
}

TEST(WinPlatformFolders, ExeFolderOfThisProgram) {
    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    ASSERT_GT(n, 0u);
    const std::string dir = platform_get_exe_dir();
    EXPECT_FALSE(ends_with(dir, "\\"));
    // The build must give this test program exactly this file name. Finding it in the returned
    // folder shows that the folder is the right one, without comparing path spellings.
    EXPECT_TRUE(platform_file_exists(platform_join(dir, "windows_platform_win_test.exe"))) << dir;
}

TEST(WinPlatformFolders, ExeFolderOfAProgramInADriveRoot) {
    // C:\ of the test prefix is writable; the probe's name is unique to this run.
    const std::string name = "vantle_probe_" + std::to_string(GetCurrentProcessId()) + ".exe";
    const std::string root_copy = "C:\\" + name;
    ASSERT_TRUE(platform_copy_file(test::win_helper("win_platform_probe"), root_copy));
    test::Win_Run run = test::win_run({root_copy, "exe-dir"});
    // Deleted before the assertions below, because a failing ASSERT leaves the test at once and
    // would leave the copy in the drive's root.
    platform_delete_file(root_copy);
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.ended);
    // A root keeps its backslash, unlike the folder in the test above: "C:" alone means the
    // current folder on that drive, not its root.
    EXPECT_EQ(run.output, "C:\\");
}

TEST(WinPlatformSearch, FindsProgramsOnThePathWithAndWithoutExe) {
    test::Win_Temp_Dir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string tool = platform_join(dir.path, "vantle-fake-tool.exe");
    // The file is only looked up and never run, so two bytes of content are enough.
    ASSERT_TRUE(platform_write_file(tool, "MZ"));
    ASSERT_TRUE(platform_write_file(platform_join(dir.path, "vantle-script.cmd"), "@echo off\r\n"));
    // The scratch folder goes in front, so it is searched before the inherited folders. The
    // override is declared after dir and therefore undone first: PATH is restored before the
    // folder is deleted.
    Env_Override path("PATH", dir.path + ";" + test::win_env("PATH"));

    Find_Result bare = platform_find_in_path("vantle-fake-tool");
    EXPECT_TRUE(bare.found);
    EXPECT_EQ(lower(bare.path), lower(tool));

    Find_Result with_exe = platform_find_in_path("vantle-fake-tool.exe");
    EXPECT_TRUE(with_exe.found);
    EXPECT_EQ(lower(with_exe.path), lower(tool));  // no second ".exe"

    // A name that brings another extension is taken as it stands; looking only for
    // "vantle-script.cmd.exe" would miss it.
    Find_Result other_ext = platform_find_in_path("vantle-script.cmd");
    EXPECT_TRUE(other_ext.found);
    EXPECT_TRUE(ends_with(lower(other_ext.path), "\\vantle-script.cmd")) << other_ext.path;

    EXPECT_FALSE(platform_find_in_path("vantle-no-such-tool").found);
    // A miss must also leave the path empty, so a caller that reads only the path gets no stale or
    // half-built name.
    EXPECT_FALSE(platform_find_in_path("vantle-no-such-tool").path.size());
    EXPECT_FALSE(platform_find_in_path("").found);
}

TEST(WinPlatformSearch, SystemProgramsTheEngineUses) {
    // The engine installs through the system's own tools; wine ships cmd.exe at least.
    Find_Result cmd = platform_find_in_path("cmd");
    EXPECT_TRUE(cmd.found);
    // Only the end of the path is checked, since the system folder differs between installations.
    EXPECT_TRUE(ends_with(lower(cmd.path), "\\cmd.exe")) << cmd.path;
}

TEST(WinPlatformFiles, Utf8PathsRoundTrip) {
    test::Win_Temp_Dir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string sub = platform_join(platform_join(dir.path, "영상"), "깊은 폴더");
    // Neither level exists yet, so one call has to create both the parent and the child.
    ASSERT_TRUE(platform_create_dirs(sub));
    EXPECT_TRUE(platform_dir_exists(sub));
    const std::string file = platform_join(sub, "제목 [abc].txt");
    // The "\r\n" shows that bytes pass untranslated in both directions: a text-mode write would
    // store "\r\r\n", and a text-mode read would return "\n".
    ASSERT_TRUE(platform_write_file(file, "hello\r\n"));
    std::string text;
    ASSERT_TRUE(platform_read_file(file, text));
    EXPECT_EQ(text, "hello\r\n");
    const std::string moved = platform_join(sub, "다른.txt");
    // The target exists beforehand with other content, so the rename succeeds only if it replaces
    // files; reading "hello\r\n" back shows which of the two survived.
    ASSERT_TRUE(platform_write_file(moved, "old"));
    ASSERT_TRUE(platform_rename_replace(file, moved));
    ASSERT_TRUE(platform_read_file(moved, text));
    EXPECT_EQ(text, "hello\r\n");
    auto names = platform_list_dir(sub);
    // One entry means that the old name is gone after the rename and that "." and ".." are not
    // listed.
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], "다른.txt");
    // Forward slashes work as well as backslashes.
    std::string forward = moved;
    for (char& c : forward) {
        if (c == '\\') c = '/';
    }
    EXPECT_TRUE(platform_file_exists(forward));
    // Removes the upper folder while it still holds a subfolder with a file, so the delete has to
    // work from the inside out.
    EXPECT_TRUE(platform_delete_tree(platform_join(dir.path, "영상")));
    EXPECT_FALSE(platform_dir_exists(sub));
}

TEST(WinPlatformFiles, HashesThroughBCrypt) {
    test::Win_Temp_Dir dir;
    const std::string file = platform_join(dir.path, "abc.txt");
    ASSERT_TRUE(platform_write_file(file, "abc"));
    // "abc" is a standard test input for both hashes. The comparison is exact, so the digests must
    // come back as lower-case hex without separators.
    EXPECT_EQ(platform_sha256_file(file), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(platform_md5_file(file), "900150983cd24fb0d6963f7d28e17f72");
    // A file that cannot be read gives an empty digest, which no real hash can equal.
    EXPECT_EQ(platform_sha256_file(platform_join(dir.path, "missing")), "");
}

TEST(PlatformWin, RegularFileReadsAreHeldToTheLimitAndFoldersRefused) {
    test::Win_Temp_Dir temp;
    ASSERT_FALSE(temp.path.empty());
    const std::string dir = temp.path;
    const std::string file = platform_join(dir, "links.txt");
    // The line is 20 bytes long with its newline: within the limit of 64 used first, over the
    // limit of 10 used next.
    ASSERT_TRUE(platform_write_file(file, "https://vimeo.com/1\n"));
    std::string text;
    EXPECT_EQ(platform_read_regular_file(file, 64, text), Platform_Read::Ok);
    EXPECT_EQ(text, "https://vimeo.com/1\n");
    EXPECT_EQ(platform_read_regular_file(file, 10, text), Platform_Read::Too_Large);
    // text still held the 20 bytes of the read before, so this shows that a refused read clears
    // the caller's string instead of leaving old or partial content.
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(platform_read_regular_file(dir, 64, text), Platform_Read::Unreadable);
    EXPECT_EQ(platform_read_regular_file(platform_join(dir, "missing.txt"), 64, text), Platform_Read::Unreadable);
}

// Open and Reveal of a target that is gone start nothing and report it at once by name (ShellExecuteW
// is not asked).
TEST(WinOpener, MissingTargetsAreReportedByName) {
    test::Win_Temp_Dir dir;
    Opener opener;
    opener_open(opener, platform_join(dir.path, "gone.mp4"));
    opener_reveal(opener, platform_join(dir.path, "also gone.mp4"));
    opener_open(opener, "");
    // Names come without their folder and in the order of the requests. The empty target adds no
    // entry, so three requests give two names.
    EXPECT_EQ(opener_take_failures(opener), (std::vector<std::string>{"gone.mp4", "also gone.mp4"}));
    // Taking the failures also empties the list, so each one is reported once.
    EXPECT_TRUE(opener_take_failures(opener).empty());
    opener_shutdown(opener);
}

}  // namespace
}  // namespace vantle
