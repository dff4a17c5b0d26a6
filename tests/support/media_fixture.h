// Test media made with the real ffmpeg into a temporary folder (a short H.264/AAC mp4, a JPEG, an
// HLS presentation with separate video and audio renditions), plus process-tree helpers.
//
// Usage:
//   vantle::test::Media_Set media;
//   ASSERT_TRUE(vantle::test::media_generate(media, dir)) << media.error;
//   // serve `dir` with Http_Server: /sample.mp4, /thumb.jpg, /hls/master.m3u8
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vantle::test {

struct Media_Set {
    std::string dir;
    std::string mp4;          // dir/sample.mp4: 3 s, 640x360, H.264 + AAC
    std::string jpeg;         // dir/thumb.jpg: 320x180
    std::string hls_master;   // dir/hls/master.m3u8: video rendition + separate audio rendition
    std::string error;        // why generation failed
};

// A unique empty folder under the system's temporary folder; "" on failure.
std::string media_make_temp_dir(const std::string& tag);
// Removes a folder tree (best effort).
void media_remove_tree(const std::string& dir);

// A unique empty folder for one test, removed with everything in it when the test ends.
struct Temp_Dir {
    std::string path;
    explicit Temp_Dir(const std::string& tag = "test") : path(media_make_temp_dir(tag)) {}
    ~Temp_Dir() { media_remove_tree(path); }
    Temp_Dir(const Temp_Dir&) = delete;
    Temp_Dir& operator=(const Temp_Dir&) = delete;
};

// Writes the three media into dir (created when missing). False (with media.error) when ffmpeg is
// missing or fails.
bool media_generate(Media_Set& media, const std::string& dir);
// A file of `bytes` pseudo-random bytes at path (served as video/mp4 for transfer measurements).
bool media_write_large_file(const std::string& path, uint64_t bytes);

// Runs a shell command line; returns its exit status and, when out is given, its standard output.
int media_run(const std::string& command, std::string* out = nullptr);
// Quotes a text for /bin/sh.
std::string media_shell_quote(const std::string& text);

// Live descendants of this process (pids), read from /proc; zombies are left out.
std::vector<int> media_descendant_pids();
// The command line of a pid with NULs turned into spaces; "" when gone.
std::string media_pid_cmdline(int pid);
// Direct children of this process whose command line contains `needle`.
int media_count_children_matching(const std::string& needle);
// Live processes (zombies left out) whose process group is pgid.
std::vector<int> media_pids_in_group(int pgid);
// The process group a running child is in, 0 when it is gone.
int64_t media_group_of(int64_t pid);
// Gone means no process, or a zombie nobody reaps (orphans end up under a non-reaping init here).
bool media_process_gone(long pid);

}  // namespace vantle::test
