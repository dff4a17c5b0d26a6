// The installed program: an install into a fresh prefix holds exactly the program, its menu entry,
// its icons and its AppStream metadata, which pass their validators; it writes nothing outside the
// prefix; the installed program runs from there with the window class the menu entry names. The
// Debian package declares its dependencies and contents, installs with dpkg, runs from /usr/bin and
// leaves nothing behind when removed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "xvfb_session.h"

namespace {

namespace fs = std::filesystem;
using namespace vantle_test;

const std::string build_dir = VANTLE_BINARY_DIR;
const std::string metainfo_name = std::string(VANTLE_APPSTREAM_ID) + ".metainfo.xml";

// Every file an install writes, relative to its prefix.
std::vector<std::string> installed_files() {
    std::vector<std::string> files = {
        "bin/vantle",
        "share/applications/vantle.desktop",
        "share/icons/hicolor/128x128/apps/vantle.png",
        "share/icons/hicolor/256x256/apps/vantle.png",
        "share/icons/hicolor/48x48/apps/vantle.png",
        "share/metainfo/" + metainfo_name,
    };
    std::sort(files.begin(), files.end());
    return files;
}

// Files and links under root (directories left out), relative to it, sorted.
std::vector<std::string> files_under(const std::string& root) {
    std::vector<std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_directory(ec) || it->is_symlink(ec)) files.push_back(fs::relative(it->path(), root).string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

struct Output {
    int code = -1;  // -1: did not finish in time
    std::string out, err;
};

// Runs argv to its end with extra environment entries; standard output and error kept apart.
Output run(const Temp_Dir& dir, const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
           int timeout_s = 240) {
    const std::string out_path = dir.path + "/run.out", err_path = dir.path + "/run.err";
    unlink(err_path.c_str());
    Run_Result r = run_program(argv, env, dir.path, timeout_s, err_path, out_path);
    Output o;
    o.code = r.finished ? r.exit_code : -1;
    o.out = file_text(out_path);
    o.err = file_text(err_path);
    return o;
}

std::string describe(const Output& o) { return "exit " + std::to_string(o.code) + "\n" + o.out + o.err; }

// The desktop entry's [Desktop Entry] keys.
std::map<std::string, std::string> desktop_keys(const std::string& path) {
    std::map<std::string, std::string> keys;
    std::istringstream in(file_text(path));
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos && line[0] != '#' && line[0] != '[') keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return keys;
}

// The environment of a program run: its own home and data folders, the private display.
std::vector<std::string> program_env(const Temp_Dir& home, const Xvfb& x) {
    return {"HOME=" + home.path, "XDG_DATA_HOME=" + home.path + "/data", "XDG_CONFIG_HOME=" + home.path + "/config",
            "XDG_CACHE_HOME=" + home.path + "/cache", "DISPLAY=" + x.display, no_leak_check};
}

// A screenshot run of the program at exe; the picture must be written and readable.
void expect_screenshot_run(const std::string& exe, const std::vector<std::string>& extra_args) {
    Temp_Dir home("install_home");
    Xvfb x;
    ASSERT_FALSE(x.display.empty()) << "Xvfb did not start";
    const std::string shot = home.path + "/shot.png";
    std::vector<std::string> argv = {exe};
    argv.insert(argv.end(), extra_args.begin(), extra_args.end());
    argv.insert(argv.end(), {"--screenshot", shot});
    Output o = run(home, argv, program_env(home, x), 120);
    ASSERT_EQ(o.code, 0) << describe(o);
    Picture pic;
    ASSERT_TRUE(load_png(shot, pic)) << "no picture from " << exe;
    EXPECT_GT(pic.width, 600);
    EXPECT_GT(pic.height, 400);
}

// The image addresses of the metainfo's screenshots.
std::vector<std::string> screenshot_images(const std::string& xml) {
    std::vector<std::string> images;
    for (size_t at = xml.find("<image>"); at != std::string::npos; at = xml.find("<image>", at + 1)) {
        const size_t end = xml.find("</image>", at);
        images.push_back(xml.substr(at + 7, end - at - 7));
    }
    return images;
}

std::string dpkg_field(const std::string& info, const std::string& name) {
    const size_t at = info.find("\n " + name + ": ");
    if (at == std::string::npos) return "";
    const size_t start = at + name.size() + 4;
    return info.substr(start, info.find('\n', start) - start);
}

std::vector<std::string> split_list(const std::string& field) {
    std::vector<std::string> items;
    std::istringstream in(field);
    std::string item;
    while (std::getline(in, item, ',')) {
        item.erase(0, item.find_first_not_of(' '));
        items.push_back(item.substr(0, item.find(' ')));  // the name without its version
    }
    return items;
}

TEST(Install, PrefixHoldsExactlyTheProgramFilesWhichPassTheirValidators) {
    Temp_Dir dir("install");
    // A space in the prefix makes the menu entry quote the program's path.
    const std::string prefix = dir.path + "/pre fix";
    Output o = run(dir, {"cmake", "--install", build_dir, "--prefix", prefix});
    ASSERT_EQ(o.code, 0) << describe(o);
    EXPECT_EQ(files_under(prefix), installed_files());

    const std::string desktop = prefix + "/share/applications/vantle.desktop";
    std::map<std::string, std::string> keys = desktop_keys(desktop);
    const std::map<std::string, std::string> want = {
        {"Type", "Application"},
        {"Name", "Vantle"},
        {"GenericName", "Media Downloader"},
        {"Exec", "\"" + prefix + "/bin/vantle\" %U"},
        {"MimeType", "x-scheme-handler/vantle;"},
        {"Icon", "vantle"},
        {"Terminal", "false"},
        {"Categories", "AudioVideo;Network;"},
        {"StartupWMClass", "vantle"},
    };
    for (const auto& [key, value] : want) EXPECT_EQ(keys[key], value) << key;
    EXPECT_FALSE(keys["Comment"].empty());
    EXPECT_FALSE(keys["Keywords"].empty());

    o = run(dir, {"desktop-file-validate", desktop});
    EXPECT_EQ(o.code, 0) << describe(o);
    EXPECT_EQ(o.out.find("error:"), std::string::npos) << o.out;

    // --no-net: the validator would otherwise fetch the screenshots from the web.
    const std::string metainfo = prefix + "/share/metainfo/" + metainfo_name;
    o = run(dir, {"appstreamcli", "validate", "--no-net", metainfo});
    EXPECT_EQ(o.code, 0) << describe(o);
    o = run(dir, {"appstreamcli", "validate-tree", "--no-net", prefix});
    EXPECT_EQ(o.code, 0) << describe(o);

    const std::string xml = file_text(metainfo);
    EXPECT_NE(xml.find("<id>" VANTLE_APPSTREAM_ID "</id>"), std::string::npos);
    EXPECT_NE(xml.find("<release version=\"" VANTLE_VERSION "\""), std::string::npos);
    EXPECT_NE(xml.find("<launchable type=\"desktop-id\">vantle.desktop</launchable>"), std::string::npos);
    EXPECT_NE(xml.find("<content_rating type=\"oars-1.1\"/>"), std::string::npos);
    const std::vector<std::string> images = screenshot_images(xml);
    EXPECT_GE(images.size(), 2u);
    for (const std::string& image : images) {
        // Each names a picture of the repository's docs/screenshots by its place there.
        const size_t at = image.find("/docs/screenshots/");
        ASSERT_NE(at, std::string::npos) << image;
        EXPECT_TRUE(fs::exists(std::string(VANTLE_SOURCE_DIR) + image.substr(at))) << image;
    }

    for (int size : {48, 128, 256}) {
        const std::string s = std::to_string(size);
        int w = 0, h = 0, channels = 0;
        const std::string icon = prefix + "/share/icons/hicolor/" + s + "x" + s + "/apps/vantle.png";
        ASSERT_TRUE(stbi_info(icon.c_str(), &w, &h, &channels)) << icon;
        EXPECT_EQ(w, size);
        EXPECT_EQ(h, size);
        EXPECT_EQ(channels, 4) << icon;
    }
}

// The program's path as a launcher reads it back from an Exec value: the value's own escapes first
// (\\ and %%), then the quoting of the argument. The trailing %U (the links handed over) is no
// part of the path.
std::string exec_program(std::string value) {
    if (value.size() >= 3 && value.compare(value.size() - 3, 3, " %U") == 0) value.resize(value.size() - 3);
    std::string unescaped;
    for (size_t i = 0; i < value.size(); i++) {
        if ((value[i] == '\\' || value[i] == '%') && i + 1 < value.size() && value[i + 1] == value[i]) i++;
        unescaped += value[i];
    }
    if (unescaped.size() < 2 || unescaped.front() != '"' || unescaped.back() != '"') return unescaped;
    std::string program;
    for (size_t i = 1; i + 1 < unescaped.size(); i++) {
        if (unescaped[i] == '\\' && i + 2 < unescaped.size()) i++;
        program += unescaped[i];
    }
    return program;
}

TEST(Install, MenuEntryQuotesAPrefixWithReservedCharacters) {
    // (CMake itself cannot install under a path with a backslash.)
    for (const std::string name : {"plain", "with space", "dollar$HOME", "quote\"s", "100%",
                                   "tick`s", "semi;colon", "tilde~"}) {
        Temp_Dir dir("install_quote");
        const std::string prefix = dir.path + "/" + name;
        Output o = run(dir, {"cmake", "--install", build_dir, "--prefix", prefix});
        ASSERT_EQ(o.code, 0) << name << ": " << describe(o);
        const std::string desktop = prefix + "/share/applications/vantle.desktop";
        EXPECT_EQ(exec_program(desktop_keys(desktop)["Exec"]), prefix + "/bin/vantle") << name;
        o = run(dir, {"desktop-file-validate", desktop});
        EXPECT_EQ(o.code, 0) << name << ": " << describe(o);
        EXPECT_EQ(o.out.find("error:"), std::string::npos) << name << ": " << o.out;
    }
}

TEST(Install, WritesNothingOutsideThePrefix) {
    Temp_Dir dir("install_destdir");
    // Under DESTDIR, anything written to a fixed path outside the prefix shows up beside it.
    const std::string stage = dir.path + "/stage";
    Output o = run(dir, {"cmake", "--install", build_dir, "--prefix", "/opt/vantle"}, {"DESTDIR=" + stage});
    ASSERT_EQ(o.code, 0) << describe(o);
    std::vector<std::string> want;
    for (const std::string& f : installed_files()) want.push_back("opt/vantle/" + f);
    EXPECT_EQ(files_under(stage), want);
    // The menu entry names the program where it will be, not where it was staged.
    EXPECT_EQ(desktop_keys(stage + "/opt/vantle/share/applications/vantle.desktop")["Exec"], "/opt/vantle/bin/vantle %U");
}

TEST(Install, InstalledProgramRunsWithTheWindowClassItsMenuEntryNames) {
    Temp_Dir dir("install_run");
    const std::string prefix = dir.path + "/prefix";
    Output o = run(dir, {"cmake", "--install", build_dir, "--prefix", prefix});
    ASSERT_EQ(o.code, 0) << describe(o);
    const std::string exe = prefix + "/bin/vantle";
    const std::string wm_class = desktop_keys(prefix + "/share/applications/vantle.desktop")["StartupWMClass"];
    ASSERT_FALSE(wm_class.empty());

    expect_screenshot_run(exe, {"--demo"});

    // The class is the program's own, not its file name: a copy under another name keeps it.
    const std::string renamed = dir.path + "/Renamed Downloader";
    fs::copy_file(exe, renamed);
    Temp_Dir home("install_class");
    // A yt-dlp first on the search path records the environment the tool probe gives it.
    const std::string tools = home.path + "/tools", probe_env = home.path + "/probe.env";
    fs::create_directories(tools);
    {
        std::ofstream script(tools + "/yt-dlp");
        script << "#!/bin/sh\nenv > '" << probe_env << ".part' && mv '" << probe_env << ".part' '" << probe_env
               << "'\necho 2099.01.01\n";
    }
    fs::permissions(tools + "/yt-dlp", fs::perms::owner_all);
    Xvfb x;
    ASSERT_FALSE(x.display.empty()) << "Xvfb did not start";
    X_Client client;
    client.dir = home.path;
    client.err = home.path + "/x.err";
    client.env = program_env(home, x);
    client.env.push_back("PATH=" + tools + ":" + std::getenv("PATH"));
    const pid_t pid = spawn_program({renamed}, client.env, home.path, home.path + "/vantle.err");
    ASSERT_FALSE(client.find_window(main_window_title).empty()) << file_text(home.path + "/vantle.err");
    const std::string got = client.out({"xprop", "-id", client.wid, "WM_CLASS"});
    const bool probed = wait_until([&] { return fs::exists(probe_env); }, 60);
    stop_program(pid);
    EXPECT_EQ(got, "WM_CLASS(STRING) = \"" + wm_class + "\", \"" + wm_class + "\"");
    // The class is not handed on to the programs Vantle starts.
    ASSERT_TRUE(probed) << "the tool probe never ran the yt-dlp on the search path";
    EXPECT_EQ(file_text(probe_env).find("WMCLASS"), std::string::npos) << file_text(probe_env);
}

// Builds the Debian package from the test's build into dir; its path.
std::string build_package(const Temp_Dir& dir) {
    Output o = run(dir, {"cpack", "--config", build_dir + "/CPackConfig.cmake", "-B", dir.path + "/out"});
    EXPECT_EQ(o.code, 0) << describe(o);
    for (const std::string& f : files_under(dir.path + "/out"))
        if (f.size() > 4 && f.substr(f.size() - 4) == ".deb" && f.find('/') == std::string::npos)
            return dir.path + "/out/" + f;
    return "";
}

TEST(DebianPackage, DeclaresItsDependenciesAndHoldsTheInstalledFiles) {
    Temp_Dir dir("deb_info");
    const std::string deb = build_package(dir);
    ASSERT_FALSE(deb.empty());
    Output o = run(dir, {"dpkg-deb", "--info", deb});
    ASSERT_EQ(o.code, 0) << describe(o);
    const std::string info = "\n" + o.out;
    EXPECT_EQ(dpkg_field(info, "Package"), "vantle");
    EXPECT_EQ(dpkg_field(info, "Version"), VANTLE_VERSION);
    EXPECT_EQ(dpkg_field(info, "Architecture"), without_line_ends(run(dir, {"dpkg", "--print-architecture"}).out));
    EXPECT_EQ(dpkg_field(info, "Recommends"), "yt-dlp, ffmpeg, zenity");

    const std::vector<std::string> depends = split_list(dpkg_field(info, "Depends"));
    // The run-time programs and fonts, and the libraries dpkg-shlibdeps found in the program.
    for (const char* name : {"fonts-noto-cjk", "fonts-dejavu-core", "curl", "xdg-utils", "dbus-bin", "libc6",
                             "libstdc++6", "libsdl2-2.0-0", "libfontconfig1", "libssl3", "libsimdjson14",
                             "libwebp7", "libx11-6"})
        EXPECT_NE(std::find(depends.begin(), depends.end(), name), depends.end()) << name << " in " << info;
    // A summary line and a long description under it.
    EXPECT_FALSE(dpkg_field(info, "Description").empty());
    const size_t description = info.find("\n Description: ");
    ASSERT_NE(description, std::string::npos);
    EXPECT_EQ(info.compare(info.find('\n', description + 1), 4, "\n  V"), 0) << info;

    o = run(dir, {"dpkg-deb", "--contents", deb});
    ASSERT_EQ(o.code, 0) << describe(o);
    std::vector<std::string> files;  // tar's long listing: the name is the last column
    std::istringstream lines(o.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line.back() != '/') files.push_back(line.substr(line.rfind("./usr/") + 6));
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, installed_files());
}

// What the package's folders hold: for each folder the package puts something in, its entries. Two
// caches that other packages' dpkg triggers rebuild after any install are not the package's own.
std::set<std::string> folder_entries(const std::vector<std::string>& folders) {
    std::set<std::string> entries;
    for (const std::string& folder : folders) {
        std::error_code ec;
        for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name == "icon-theme.cache" || name == "mimeinfo.cache") continue;
            entries.insert(it->path().string());
        }
    }
    return entries;
}

bool package_installed(const Temp_Dir& dir) {
    return run(dir, {"dpkg-query", "-W", "-f=${Status}", "vantle"}).out == "install ok installed";
}

TEST(DebianPackage, InstallsRunsFromUsrBinAndIsRemovedWithoutTrace) {
    if (geteuid() != 0) GTEST_SKIP() << "installing a package needs root (the CI machine runs as root)";
    Temp_Dir dir("deb_install");
    // Two checkouts testing at once would install and remove the one package under each other.
    const int lock = open("/run/lock/vantle-package-test.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    struct Unlock {
        int fd;
        ~Unlock() { close(fd); }
    } unlock{lock};
    if (package_installed(dir)) GTEST_SKIP() << "a vantle package is already installed here; it is left alone";
    const std::string deb = build_package(dir);
    ASSERT_FALSE(deb.empty());

    // Every folder on the way to each installed file, and dpkg's own record of the package.
    std::vector<std::string> folders = {"/var/lib/dpkg/info"};
    for (const std::string& f : installed_files())
        for (fs::path p = fs::path("/usr") / f; p.parent_path() != p.root_path(); p = p.parent_path())
            folders.push_back(p.parent_path().string());
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    const std::set<std::string> before = folder_entries(folders);

    Output o = run(dir, {"dpkg", "-i", deb}, {"DEBIAN_FRONTEND=noninteractive"});
    struct Remove_Guard {
        const Temp_Dir& dir;
        bool armed = true;
        ~Remove_Guard() {
            if (armed) run(dir, {"dpkg", "-r", "vantle"});
        }
    } guard{dir};
    ASSERT_EQ(o.code, 0) << describe(o);
    ASSERT_TRUE(package_installed(dir));

    o = run(dir, {"dpkg", "-L", "vantle"});
    for (const std::string& f : installed_files()) {
        EXPECT_NE(o.out.find("/usr/" + f + "\n"), std::string::npos) << f << " in " << o.out;
        EXPECT_TRUE(fs::exists("/usr/" + f)) << f;
    }
    EXPECT_EQ(desktop_keys("/usr/share/applications/vantle.desktop")["Exec"], "/usr/bin/vantle %U");
    EXPECT_EQ(desktop_keys("/usr/share/applications/vantle.desktop")["MimeType"], "x-scheme-handler/vantle;");
    expect_screenshot_run("/usr/bin/vantle", {});

    guard.armed = false;
    o = run(dir, {"dpkg", "-r", "vantle"}, {"DEBIAN_FRONTEND=noninteractive"});
    ASSERT_EQ(o.code, 0) << describe(o);
    EXPECT_FALSE(package_installed(dir));
    for (const std::string& f : installed_files()) EXPECT_FALSE(fs::exists("/usr/" + f)) << f;
    const std::set<std::string> after = folder_entries(folders);
    std::vector<std::string> left, gone;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(left));
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(gone));
    EXPECT_TRUE(left.empty()) << "left behind: " << ::testing::PrintToString(left);
    EXPECT_TRUE(gone.empty()) << "removed though not the package's: " << ::testing::PrintToString(gone);
}

}  // namespace
