// What a run writes into its item's log: marker lines and progress records in words, the command
// line quoted for a shell with its secrets masked, and progress at most once a second.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "process_win.h"
#include "ytdlp_log.h"
#include "ytdlp_ops.h"

using namespace vantle;

namespace {

using Args = std::vector<std::string>;

TEST(YtdlpLog, MarkerLinesReadAsWords) {
    struct Case {
        const char* line;
        const char* readable;
    };
    const Case cases[] = {
        {"VNTITLE:Big Buck Bunny | 4K", "Title: Big Buck Bunny | 4K"},
        {"VNTITLE:  spaced  ", "Title: spaced"},
        {"VNUPLOADER:Blender", "Uploader: Blender"},
        {"VNUPLOADER:NA", "Uploader: unknown"},
        {"VNDUR:125", "Duration: 2:05"},
        {"VNDUR:3725.4", "Duration: 1:02:05"},
        {"VNDUR:NA", "Duration: unknown"},
        {"VNID:aqz-KE-bpKQ", "Id: aqz-KE-bpKQ"},
        {"VNFILE|/home/u/Videos/a [x].mp4", "File: /home/u/Videos/a [x].mp4"},
        // yt-dlp's own lines stay as they came, and so does anything merely like a marker.
        {"[download] Destination: /home/u/a.mp4", "[download] Destination: /home/u/a.mp4"},
        {"WARNING: VNTITLE:x", "WARNING: VNTITLE:x"},
        {"VNOTHER:x", "VNOTHER:x"},
        {"VNTITLE", "VNTITLE"},
    };
    for (const Case& c : cases) {
        std::string scratch;
        EXPECT_EQ(ytdlp_log_readable(c.line, scratch), c.readable) << c.line;
    }
}

TEST(YtdlpLog, ProgressRecordsReadAsOneLine) {
    struct Case {
        const char* name;
        const char* record;
        const char* readable;
    };
    const Case cases[] = {
        {"every figure", "VNPROG| 45.8%|111033668|242431590|NA|15518924.8|6|downloading|NA|NA|avc1|none|/d/a.mp4",
         "45.8 % of 231.2 MB at 14.8 MB/s, 0:06 left"},
        {"estimated size", "VNPROG|~ 10.0%|1048576|NA|10485760|1024|9|downloading|3|30|NA|NA|/d/a.mp4",
         "10.0 % of ~10.0 MB at 1.0 KB/s, 0:09 left"},
        {"fragments only", "VNPROG|NA|NA|NA|NA|NA|NA|downloading|3|12|NA|NA|/d/a.mp4", "25.0 %"},
        {"percent text only", "VNPROG|  7.5%|NA|NA|NA|NA|NA|downloading|NA|NA|NA|NA|/d/a.mp4", "7.5 %"},
        {"bytes only", "VNPROG|NA|12582912|NA|NA|2097152|NA|downloading|NA|NA|NA|NA|/d/a.mp4", "12.0 MB at 2.0 MB/s"},
        {"small sizes", "VNPROG|NA|512|1000|NA|NA|NA|downloading|NA|NA|NA|NA|/d/a.mp4", "51.2 % of 1000 B"},
        {"finished has no time left", "VNPROG|100.0%|1402975|1402975|NA|121057903.9|NA|finished|NA|NA|NA|NA|/d/a.mp4",
         "100.0 % of 1.3 MB at 115.4 MB/s"},
        {"nothing left", "VNPROG|100.0%|1024|1024|NA|NA|0|downloading|NA|NA|NA|NA|/d/a.mp4", "100.0 % of 1.0 KB, 0:00 left"},
        {"hours left", "VNPROG|  1.0%|1|100|NA|1|3661|downloading|NA|NA|NA|NA|/d/a.mp4",
         "1.0 % of 100 B at 1 B/s, 1:01:01 left"},
        {"more than its size", "VNPROG|NA|2048|1024|NA|NA|NA|downloading|NA|NA|NA|NA|/d/a.mp4", "100.0 % of 1.0 KB"},
        {"file name with bars", "VNPROG| 50.0%|1|2|NA|NA|NA|downloading|NA|NA|NA|NA|/d/a|b|c.mp4", "50.0 % of 2 B"},
        {"no figure", "VNPROG|NA|NA|NA|NA|NA|NA|downloading|NA|NA|NA|NA|/d/a.mp4", ""},
        {"cut short", "VNPROG|", ""},
        {"not a record", "[download]  45.8% of 231.20MiB", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ytdlp_log_progress_text(c.record), c.readable) << c.name;
}

// The command line as a user pastes it into a shell: each argument comes back as it was, and the
// secrets read "***" (in the line and wherever yt-dlp repeats them in its output).
TEST(YtdlpLog, CommandLineQuotedWithSecretsMasked) {
    struct Case {
        const char* name;
        Args args;
        const char* posix;
        Args secrets;
    };
    const Case cases[] = {
        {"plain words stay bare", {"/usr/bin/yt-dlp", "--newline", "-P", "/home/u/Videos", "--", "https://e.com/v?id=1"},
         "/usr/bin/yt-dlp --newline -P /home/u/Videos -- 'https://e.com/v?id=1'", {}},
        {"spaces, quotes, empty, non-ASCII",
         {"yt-dlp", "-o", "%(title)s [%(id)s].%(ext)s", "--x", "it's", "", "비디오"},
         "yt-dlp -o '%(title)s [%(id)s].%(ext)s' --x 'it'\\''s' '' '비디오'", {}},
        {"proxy with credentials", {"yt-dlp", "--proxy", "http://user:pw@10.0.0.1:3128", "--", "u"},
         "yt-dlp --proxy '***' -- u", {"http://user:pw@10.0.0.1:3128"}},
        {"proxy joined with =", {"yt-dlp", "--proxy=socks5://h:1080", "--", "u"}, "yt-dlp '--proxy=***' -- u",
         {"socks5://h:1080"}},
        {"cookie header value, the name stays", {"yt-dlp", "--add-header", "Cookie: SID=abc; HSID=def", "--add-header",
                                                 "Referer: https://e.com/"},
         "yt-dlp --add-header 'Cookie: ***' --add-header 'Referer: https://e.com/'", {"SID=abc; HSID=def"}},
        {"authorization in any case", {"yt-dlp", "--add-header=authorization:Bearer xyz"},
         "yt-dlp '--add-header=authorization:***'", {"Bearer xyz"}},
        // yt-dlp's own name for the option, and abbreviations of secret options, which it takes too.
        {"--add-headers and abbreviations", {"yt-dlp", "--add-headers", "Cookie: SID=abc", "--passw", "hunter2",
                                             "--pro", "http://u:pw@h:1"},
         "yt-dlp --add-headers 'Cookie: ***' --passw '***' --pro '***'", {"SID=abc", "http://u:pw@h:1", "hunter2"}},
        {"short options joined or clustered", {"yt-dlp", "-phunter2", "-xp", "pw123", "-P", "/tmp/x"},
         "yt-dlp '-p***' -xp '***' -P /tmp/x", {"hunter2", "pw123"}},
        {"passwords", {"yt-dlp", "-u", "me", "-p", "hunter2", "--video-password", "vp123"},
         "yt-dlp -u me -p '***' --video-password '***'", {"hunter2", "vp123"}},
        {"cookie sources stay", {"yt-dlp", "--cookies", "/home/u/cookies.txt", "--cookies-from-browser", "firefox"},
         "yt-dlp --cookies /home/u/cookies.txt --cookies-from-browser firefox", {}},
        {"the address is never an option value", {"yt-dlp", "--", "--proxy", "x"}, "yt-dlp -- --proxy x", {}},
        {"a short secret is not looked for", {"yt-dlp", "-p", "ab"}, "yt-dlp -p '***'", {}},
        {"an option left without its value", {"yt-dlp", "--proxy"}, "yt-dlp --proxy", {}},
    };
    for (const Case& c : cases) {
        const Args masked = ytdlp_log_masked_args(c.args);
        EXPECT_EQ(_build_posix_shell_line(masked), c.posix) << c.name;
        EXPECT_EQ(ytdlp_log_command_line(c.args), win_process_shell_line(masked)) << c.name;
        Args secrets = ytdlp_log_secrets(c.args);
        std::sort(secrets.begin(), secrets.end());
        Args want = c.secrets;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(secrets, want) << c.name;
    }
    // The same list for cmd: double quotes where the C run-time would split or cmd would act.
    EXPECT_EQ(_build_win_command_line(ytdlp_log_masked_args({"C:\\Program Files\\yt-dlp.exe", "--proxy", "http://u:p@h",
                                                             "-o", "%(title)s.%(ext)s", "--", "https://e.com/a&b"})),
              "\"C:\\Program Files\\yt-dlp.exe\" --proxy *** -o \"%(title)s.%(ext)s\" -- \"https://e.com/a&b\"");
}

// A failed item's hint is looked for in its log, but not in the command line, whose options name
// what the hint table looks for in the tool's complaints (an "Install FFmpeg" hint for a rename
// failure, FFmpeg being there all along).
TEST(YtdlpLog, CommandLinesAreToldFromTheToolsLines) {
    const Args engine_args = {"--ffmpeg-location", "/usr/bin", "--js-runtimes", "deno:/opt/deno", "--", "u"};
    for (const char* program : {"/home/u/.local/share/Vantle/bin/yt-dlp", "/home/my files/yt-dlp", "yt-dlp",
                                "C:\\Users\\u\\yt-dlp.exe", "/opt/yt-dlp-2026.08.19"}) {
        Args args{program};
        args.insert(args.end(), engine_args.begin(), engine_args.end());
        EXPECT_TRUE(ytdlp_log_is_command_line(ytdlp_log_command_line(args))) << program;
    }
    for (const char* line : {"yt-dlp: error: no such option: --bogus", "Usage: yt-dlp [OPTIONS] URL [URL...]",
                             "[download] Destination: yt-dlp --x.mp4", "ERROR: ffmpeg-location /x does not exist",
                             "yt-dlp", "", "Title: yt-dlp --help explained"})
        EXPECT_FALSE(ytdlp_log_is_command_line(line)) << line;

    Queue_Item item;
    item.status = Item_Status::Failed;
    item.error = "Unable to rename file: [Errno 2] No such file or directory: 'v [v].mp4.part' -> 'v [v].mp4'";
    Args args{"/usr/bin/yt-dlp"};
    args.insert(args.end(), engine_args.begin(), engine_args.end());
    item_log_assign(item.log, {ytdlp_log_command_line(args), "[generic] v: Downloading webpage",
                               "ERROR: " + item.error});
    EXPECT_FALSE(_failure_hint_locked(item).found()) << _failure_hint_locked(item).key;
    item_log_assign(item.log, {ytdlp_log_command_line(args), "WARNING: ffmpeg-location /usr/bin does not exist!",
                               "ERROR: " + item.error});
    EXPECT_EQ(_failure_hint_locked(item).key, "ffmpeg_missing") << "the tool's own warning still counts";
}

TEST(YtdlpLog, SecretsAreMaskedInOutputLines) {
    const Args args = {"yt-dlp", "--verbose", "--proxy", "http://user:pw@h:3128", "--add-header", "Cookie: a=b"};
    const Args secrets = ytdlp_log_secrets(args);
    struct Case {
        const char* line;
        const char* masked;
    };
    const Case cases[] = {
        {"[debug] Command-line config: ['--proxy', 'http://user:pw@h:3128', '--add-header', 'Cookie: a=b']",
         "[debug] Command-line config: ['--proxy', '***', '--add-header', 'Cookie: ***']"},
        {"[debug] Proxy map: {'all': 'http://user:pw@h:3128'}", "[debug] Proxy map: {'all': '***'}"},
        {"a=b twice a=b", "*** twice ***"},
        {"[download] Destination: x.mp4", "[download] Destination: x.mp4"},
    };
    for (const Case& c : cases) {
        std::string line = c.line;
        ytdlp_log_mask(line, secrets);
        EXPECT_EQ(line, c.masked);
    }
}

// Builds without --no-quiet run with --verbose; the debug lines that brings are ours to drop,
// unless the user asked for them in the extra arguments.
TEST(YtdlpLog, DebugLinesDroppedOnlyWhenTheVerboseIsOurs) {
    struct Case {
        const char* version;
        Args args;
        bool drop;
    };
    const Case cases[] = {
        {"2023.03.04", {"yt-dlp", "--newline", "--verbose", "--", "u"}, true},
        {"2023.03.04", {"yt-dlp", "--newline", "--verbose", "-v", "--", "u"}, false},
        {"2023.03.04", {"yt-dlp", "--newline", "--verbose", "--verbose", "--", "u"}, false},
        {"2026.08.19", {"yt-dlp", "--newline", "--no-quiet", "--verbose", "--", "u"}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(ytdlp_run_log_for(c.args, c.version).drop_debug, c.drop) << c.version;
}

struct Log_Run {
    Downloader d;
    Queue_Item* item = new Queue_Item;
    Run_Log log;
    Log_Run() {
        item->id = 7;
        item->status = Item_Status::Downloading;
        d.queue.push_back(item);
    }
    ~Log_Run() { ytdlp_shutdown(d); }
    void feed(std::vector<std::string> lines, double at_seconds) {
        std::lock_guard<std::mutex> hold(d.lock);
        _log_output_lines_locked(d, *item, item->id, lines, log, int64_t(at_seconds * 1e9));
    }
    void end() {
        std::lock_guard<std::mutex> hold(d.lock);
        _log_pending_progress_locked(d, *item, item->id, log);
    }
};

std::string _record(int percent) {
    return "VNPROG|" + std::to_string(percent) + "%|" + std::to_string(percent) + "|100|NA|NA|NA|downloading|NA|NA|NA|NA|/d/a.mp4";
}

// One progress line a second at most, and the last figures of each stream when what follows
// (a stream's Destination, the merge, the end of the run) shows the stream is over.
TEST(YtdlpLog, ProgressLinesAtMostOnceASecondAndTheLastOfEachStream) {
    Log_Run r;
    r.log.drop_debug = true;
    r.feed({"[download] Destination: a.f137.mp4"}, 0);
    for (int i = 0; i < 10; ++i) r.feed({_record(i * 10)}, 0.25 * i);  // 0 .. 2.25 s
    r.feed({"[debug] noise", "[download] Destination: a.f140.m4a"}, 2.3);
    // Several records in one read count as one moment.
    r.feed({_record(1), _record(2), _record(3)}, 2.5);
    r.feed({_record(4)}, 3.0);
    r.feed({_record(5)}, 3.5);
    r.feed({"VNFILE|/d/a.mp4"}, 3.6);
    r.feed({_record(6)}, 3.7);
    r.end();
    r.end();  // nothing left to write twice
    const std::vector<std::string> want = {
        "[download] Destination: a.f137.mp4",
        "0.0 % of 100 B",   // the first record of a run at once
        "40.0 % of 100 B",  // 1.0 s
        "80.0 % of 100 B",  // 2.0 s
        "90.0 % of 100 B",  // the stream's last, before the next one starts
        "[download] Destination: a.f140.m4a",
        "4.0 % of 100 B",   // 3.0 s: a second after the last line on the clock
        "5.0 % of 100 B",   // closed by the file line
        "File: /d/a.mp4",
        "6.0 % of 100 B",   // the end of the run
    };
    EXPECT_EQ(item_log_lines(r.item->log), want);
    // The console has the same lines, marked with the item.
    std::vector<std::string> console(r.d.console.begin(), r.d.console.end());
    ASSERT_EQ(console.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(console[i], "[#7] " + want[i]);
    EXPECT_EQ(r.item->progress_record, _record(6));
}

}  // namespace

namespace {

// A long download: after the first second, a line only when the share moved 5 points, or, when
// the record has no share, half a minute after the last line.
TEST(YtdlpLog, ALongDownloadLogsEveryFivePointsOrHalfAMinute) {
    Log_Run r;
    for (int s = 0; s <= 22; ++s) r.feed({_record(s)}, s);  // one point a second
    for (int s = 23; s <= 81; ++s)
        r.feed({"VNPROG|NA|" + std::to_string(s * 1024) + "|NA|NA|NA|NA|downloading|NA|NA|NA|NA|/d/a.mp4"}, s);
    r.end();
    const std::vector<std::string> want = {
        "0.0 % of 100 B", "5.0 % of 100 B", "10.0 % of 100 B", "15.0 % of 100 B", "20.0 % of 100 B",
        "50.0 KB",  // 30 s after the last line
        "80.0 KB",
        "81.0 KB",  // the last record, at the end of the run
    };
    EXPECT_EQ(item_log_lines(r.item->log), want);
}

}  // namespace
