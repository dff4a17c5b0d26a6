// The parser's results pinned down: every recorded yt-dlp run, and a long stream of mangled lines
// made from them, replayed line by line; after each line everything the parser writes into the
// item is folded into one hash per run. The table was taken from the parser before it was made
// fast, so any change to what it returns (a rounding, a field read differently, a sample taken at
// another moment) shows here as a changed hash.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "media_downloads.h"
#include "platform_win.h"
#include "ytdlp.h"

namespace vantle {
namespace {

constexpr int64_t kMs = 1'000'000;

// The same numbers every run.
struct Xorshift {
    uint64_t state;
    uint64_t operator()() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
};

struct State_Hash {
    uint64_t h = 1469598103934665603ull;

    void bytes(const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
    }
    void text(const std::string& s) {
        number(int64_t(s.size()));
        bytes(s.data(), s.size());
    }
    void number(int64_t v) { bytes(&v, sizeof v); }
    void real(double v) { bytes(&v, sizeof v); }  // bit for bit
};

// Everything the line parser may write, in a fixed order.
void fold_item(State_Hash& s, const Queue_Item& item) {
    s.number(int64_t(item.status));
    s.real(item.progress);
    s.real(item.display_progress);
    s.text(item.current_file);
    for (int64_t v : {item.done_bytes, item.stream_bytes, item.stream_total, item.stream_index, item.downloaded_bytes,
                      item.total_bytes, item.eta, item.speed_history_count, item.speed_history_head,
                      item.last_sample_time, item.duration})
        s.number(v);
    s.number(int64_t(item.video_only_first) | int64_t(item.already_downloaded) << 1);
    s.real(item.speed);
    for (float v : item.speed_history) s.real(v);
    for (const std::string* t : {&item.output_path, &item.title, &item.channel, &item.video_id, &item.error,
                                 &item.progress_record})
        s.text(*t);
    s.number(int64_t(item.log.size()));
    if (!item.log.empty()) s.text(item_log_back(item.log));
}

uint64_t replay_hash(const std::vector<std::string>& lines, int64_t step_ns) {
    Queue_Item item;
    item.status = Item_Status::Downloading;
    State_Hash s;
    int64_t t = 1000 * kMs;
    for (const std::string& line : lines) {
        ytdlp_parse_progress_line_at(item, line, t);
        t += step_ns;
        fold_item(s, item);
    }
    return s.h;
}

std::map<std::string, std::vector<std::string>> recorded_runs() {
    std::map<std::string, std::vector<std::string>> out;
    for (const std::string group : {"upstream", "debian"}) {
        for (const std::string& name : platform_list_dir(test::ytdlp_fixture_dir(group))) {
            std::string text;
            if (!platform_read_file(test::ytdlp_fixture_dir(group + "/" + name) + "/output.txt", text)) continue;
            out[group + "/" + name] = test::nonempty_lines(text);
        }
    }
    return out;
}

// Cut, spliced, byte-flipped and padded copies of real lines, the same every run: they reach the
// unreadable-number, missing-word, side-file and odd-spacing paths the clean recordings do not.
std::vector<std::string> mangled_lines(const std::map<std::string, std::vector<std::string>>& runs) {
    std::vector<std::string> pool;
    for (const auto& [name, lines] : runs) pool.insert(pool.end(), lines.begin(), lines.end());
    Xorshift next{0x2545F4914F6CDD1Dull};
    static const char* const inserts[] = {" ", "NA", "None", "N/A", "+", "-", "1e3", "~", "%", ".", "|", "\t",
                                          "99999999999999999999", "0.000000000000000001", "inf", "nan", ".srt"};
    std::vector<std::string> out;
    for (int i = 0; i < 30000 && !pool.empty(); ++i) {
        std::string line = pool[next() % pool.size()];
        switch (next() % 6) {
            case 0: line = line.substr(0, next() % (line.size() + 1)); break;
            case 1: line = line.substr(next() % (line.size() + 1)); break;
            case 2:
                if (!line.empty()) line[next() % line.size()] = static_cast<char>(next() & 0xFF);
                break;
            case 3: line += "|" + pool[next() % pool.size()]; break;
            case 4: line.insert(next() % (line.size() + 1), inserts[next() % std::size(inserts)]); break;
            default: break;
        }
        out.push_back(std::move(line));
    }
    return out;
}

struct Golden {
    const char* run;
    uint64_t hash;
};

// Taken from the parser as it was before the fast paths of this change.
const Golden kGolden[] = {
    {"debian/d01_a_mp4_direct", 0x8de1b2e9925ff14ull},
    {"debian/d05_b_hls_merge", 0x32a43bb2908ef18bull},
    {"debian/d09_d_mp3_mp4", 0x6bd5848030a79eb6ull},
    {"debian/j03_dump_hls", 0x94825d12a8bbd7bcull},
    {"debian/j07_dump_http404", 0xcd186856c538cde0ull},
    {"debian/v01_version", 0x731dab1251725e1eull},
    {"debian/x00_exact_argv_with_no_quiet", 0x6c00cf7ad254ac9eull},
    {"upstream/d01_a_mp4_direct", 0xe89454e01aa8570ull},
    {"upstream/d03_a_hls", 0xc7eebf488811ff2cull},
    {"upstream/d05_b_hls_merge", 0xb4a4baa84fcb83dull},
    {"upstream/d06_b_dash_merge", 0x4a8354e76a6f446full},
    {"upstream/d09_d_mp3_mp4", 0xaad2ce731dbd7d9cull},
    {"upstream/d11_e_opus_mp4", 0xe024a4f384d8c324ull},
    {"upstream/d13_a_embedthumb_html", 0x76e60300304a32ebull},
    {"upstream/d15_a_sections_mp4", 0xb25fca7978d97686ull},
    {"upstream/d17_b_subs_hls", 0xbb52f7bdec169273ull},
    {"upstream/d19_a_sponsorblock_mp4", 0xf39a73613ef69e65ull},
    {"upstream/d21_a_multi_playlist", 0xd75ea58e33745a4cull},
    {"upstream/d24_a_mp4_already_downloaded", 0xe74ca200e2533d1eull},
    {"upstream/f01_a_http404", 0xb06aca7127a8ef3cull},
    {"upstream/f02_a_conn_refused", 0xc0107b26c9993bdeull},
    {"upstream/f03_a_unsupported_page", 0xd0ccb7bc655a0de0ull},
    {"upstream/f04_b_no_ffmpeg_merge", 0x6f43de6da6affb7aull},
    {"upstream/f06_a_killed_mp4", 0xf8ddc67867a5d1aull},
    {"upstream/j01_dump_mp4", 0xe3dcf2ebcbc2003cull},
    {"upstream/j03_dump_hls", 0x68c29ddcadd40a9eull},
    {"upstream/j04_dump_dash", 0x523dc984f63c54f0ull},
    {"upstream/j05_flat_multi", 0x1b627812748da6deull},
    {"upstream/j07_dump_http404", 0x47b5b2d1c4909e78ull},
    {"upstream/v01_version", 0x31338e6d56aa781eull},
    {"upstream/v03_update", 0x72dbc3daad661bcull},
    {"mangled", 0xbbd78f82c880ce29ull},
};

TEST(YtdlpProgressGolden, EveryRecordedRunParsesAsBefore) {
    const auto runs = recorded_runs();
    ASSERT_GE(runs.size(), 20u);
    std::map<std::string, uint64_t> want;
    for (const Golden& g : kGolden) want[g.run] = g.hash;
    for (const auto& [name, lines] : runs) {
        SCOPED_TRACE(name);
        // Two clocks: records a quarter second apart sample every time, 90 ms apart only now and then.
        const uint64_t got = replay_hash(lines, 250 * kMs) ^ (replay_hash(lines, 90 * kMs) * 31);
        if (!want.count(name)) {
            ADD_FAILURE() << "no golden hash; this run's is {\"" << name << "\", 0x" << std::hex << got << "ull},";
            continue;
        }
        EXPECT_EQ(got, want[name]) << "0x" << std::hex << got;
    }
    EXPECT_EQ(want.count("mangled") + runs.size(), std::size(kGolden));
}

TEST(YtdlpProgressGolden, MangledLinesParseAsBefore) {
    const std::vector<std::string> lines = mangled_lines(recorded_runs());
    ASSERT_EQ(lines.size(), 30000u);
    const uint64_t got = replay_hash(lines, 70 * kMs);
    const auto it = std::find_if(std::begin(kGolden), std::end(kGolden),
                                 [](const Golden& g) { return std::strcmp(g.run, "mangled") == 0; });
    ASSERT_NE(it, std::end(kGolden)) << "no golden hash; this one's is 0x" << std::hex << got;
    EXPECT_EQ(got, it->hash) << "0x" << std::hex << got;
}

// The long plain decimals records carry (speeds with 17 digits, times with 16) and the cases that
// are hard for a shortcut: values exactly half-way between two doubles, their neighbours, and
// whole parts where truncation meets a carry. Each must read as from_chars reads it, bit for bit.
TEST(YtdlpProgressGolden, LongDecimalsReadAsFromCharsReadsThem) {
    Xorshift next{0xD1B54A32D192ED03ull};
    std::vector<std::string> cases = {"9007199254740993", "9007199254740993.0", "900719925474099.0625",
                                      "900719925474099.0624", "900719925474099.0626", "1125899906842623.9",
                                      "1125899906842623.5", "1125899906842624.5", "562949953421311.96875",
                                      "9223372036854775807.5", "0.99999999999999999", "2045953.9515495668"};
    // Random digits, 14 to 19 of them, the point anywhere, now and then a sign.
    for (int i = 0; i < 200000; ++i) {
        std::string t = next() % 8 == 0 ? "-" : "";
        const int n = 14 + int(next() % 6);
        const int point = int(next() % (n + 1));
        for (int k = 0; k < n; ++k) {
            if (k == point && k > 0) t += '.';
            t += char('0' + next() % 10);
        }
        cases.push_back(t);
    }
    // Half-way points between neighbouring doubles (exact as long doubles), written out in full
    // when that takes at most 19 digits, and the last digit moved by one either way.
    for (int i = 0; i < 200000; ++i) {
        const int exponent = 40 + int(next() % 23);
        const double lo = std::ldexp(double((next() >> 11) | (uint64_t(1) << 52)), exponent - 52);
        const long double mid = (static_cast<long double>(lo) + std::nextafter(lo, INFINITY)) / 2;
        char text[80];
        std::snprintf(text, sizeof text, "%.20Lf", mid);
        std::string t = text;
        while (t.back() == '0') t.pop_back();
        if (t.back() == '.') t.pop_back();
        if (std::count_if(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }) > 19) continue;
        cases.push_back(t);
        if (t.back() > '0') cases.push_back(t.substr(0, t.size() - 1) + char(t.back() - 1));
        if (t.back() < '9') cases.push_back(t.substr(0, t.size() - 1) + char(t.back() + 1));
    }
    size_t checked = 0;
    for (const std::string& c : cases) {
        double want = 0;
        const auto [end, ec] = std::from_chars(c.data(), c.data() + c.size(), want);
        ASSERT_TRUE(ec == std::errc() && end == c.data() + c.size()) << c;
        const Float_Field f = _parse_float_field(c);
        ASSERT_TRUE(f.ok) << c;
        ASSERT_EQ(std::memcmp(&f.value, &want, sizeof want), 0) << c;
        if (std::fabs(want) < 9.2e18) {
            int64_t whole = 0;
            const auto [iend, iec] = std::from_chars(c.data(), c.data() + c.size(), whole);
            const int64_t want_int = iec == std::errc() && iend == c.data() + c.size() ? whole : int64_t(std::trunc(want));
            const Int_Field n = _parse_int_field(c);
            ASSERT_TRUE(n.ok) << c;
            ASSERT_EQ(n.value, want_int) << c;
        }
        ++checked;
    }
    EXPECT_GT(checked, 300000u);
}

// A text without any data (an empty view) is missing, not the end of an empty number.
TEST(YtdlpProgressGolden, EmptyViewsAreMissing) {
    EXPECT_FALSE(_parse_int_field(std::string_view()).ok);
    EXPECT_FALSE(_parse_float_field(std::string_view()).ok);
    const Progress_Fields r = _read_progress_record(std::string_view());
    EXPECT_FALSE(r.downloaded.ok || r.total.ok || r.estimate.ok || r.speed.ok || r.eta.ok || r.frag_index.ok ||
                 r.frag_count.ok);
    EXPECT_TRUE(r.name.empty());
}

}  // namespace
}  // namespace vantle
