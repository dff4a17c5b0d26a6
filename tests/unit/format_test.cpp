// Display formatters: each table row is one input and the exact text the interface shows for it.
#include "ytdlp_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vantle {
namespace {

// Units step by 1024 and carry more decimals as they grow: none for B, one for KB and MB, two for
// GB. Zero and negative sizes count as unknown. The largest 64-bit value is a hair under
// 8589934592 GB and rounds up to it.
TEST(FormatBytes, Table) {
    struct Case { int64_t bytes; const char* text; };
    const Case cases[] = {
        {0, "--"},
        {-1, "--"},
        {std::numeric_limits<int64_t>::min(), "--"},
        {1, "1 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {1048575, "1024.0 KB"},  // unit chosen before rounding
        {1048576, "1.0 MB"},
        {5 * 1048576LL + 524288, "5.5 MB"},
        {1073741823, "1024.0 MB"},
        {1073741824, "1.00 GB"},
        {3 * 1099511627776LL, "3072.00 GB"},  // no unit above GB
        {std::numeric_limits<int64_t>::max(), "8589934592.00 GB"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_bytes(c.bytes), c.text) << c.bytes;
}

// Differs from the sizes above in that MB/s has two decimals. Any speed above zero is a known one,
// so 0.4 shows as "0 B/s" and not as "--". NaN needs care: it compares false with everything, so a
// plain "not above zero" check written as <= 0 would let it through.
TEST(FormatSpeed, Table) {
    struct Case { double speed; const char* text; };
    const Case cases[] = {
        {0.0, "--"},
        {-5.0, "--"},
        {std::nan(""), "--"},
        {0.4, "0 B/s"},
        {512.0, "512 B/s"},
        {1023.4, "1023 B/s"},
        {1024.0, "1.0 KB/s"},
        {1536.0, "1.5 KB/s"},
        {1048575.0, "1024.0 KB/s"},
        {1048576.0, "1.00 MB/s"},
        {5242880.0, "5.00 MB/s"},
        {1073741824.0, "1.00 GB/s"},
        {2.5 * 1073741824.0, "2.50 GB/s"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_speed(c.speed), c.text) << c.speed;
}

TEST(FormatSpeed, HugeValuesAreNotTruncated) {
    // Divided by 1073741824 this is about 9.3e290, a number of 291 digits before the decimals,
    // which a small fixed buffer would cut off.
    std::string text = format_speed(1e300);
    EXPECT_GT(text.size(), 290u);
    // The unit comes last, so finding it whole proves that the end of the text survived.
    EXPECT_EQ(text.substr(text.size() - 8), ".00 GB/s");
}

// Minutes are padded to two digits only behind an hour: 212 s is "3:32", while 3725 s = 3600 + 2 *
// 60 + 5 is "1:02:05". Hours have no upper limit and are not turned into days.
TEST(FormatDuration, Table) {
    struct Case { int64_t seconds; const char* text; };
    const Case cases[] = {
        {0, "--:--"},
        {-30, "--:--"},
        {1, "0:01"},
        {59, "0:59"},
        {60, "1:00"},
        {212, "3:32"},
        {3599, "59:59"},
        {3600, "1:00:00"},
        {3725, "1:02:05"},
        {36000, "10:00:00"},
        {360000 + 59, "100:00:59"},
        {10000000000LL, "2777777:46:40"},  // beyond 32-bit hours' worth of seconds
    };
    for (const Case& c : cases) EXPECT_EQ(format_duration(c.seconds), c.text) << c.seconds;
}

// Steps by 1000, unlike the byte sizes, with the same K, M and B in both languages. No views gives
// an empty text rather than a zero.
TEST(FormatViewCount, Table) {
    struct Case { int64_t views; App_Language lang; const char* text; };
    const Case cases[] = {
        {0, English, ""},
        {-7, English, ""},
        {1, English, "1 views"},
        {999, English, "999 views"},
        {1000, English, "1.0K views"},
        {1234567, English, "1.2M views"},
        {999999, English, "1000.0K views"},  // thresholds are checked before rounding
        {2500000000LL, English, "2.5B views"},
        {1000000000LL, English, "1.0B views"},
        {0, Korean, ""},
        {999, Korean, "조회수 999"},
        {1000, Korean, "조회수 1.0K"},
        {1234567, Korean, "조회수 1.2M"},
        {2500000000LL, Korean, "조회수 2.5B"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_view_count(c.views, c.lang), c.text) << c.views;
}

// Eight characters are split 4-2-2; a text of another length comes back unchanged, including a
// date that already has its dashes.
TEST(FormatUploadDate, Table) {
    struct Case { const char* date; const char* text; };
    const Case cases[] = {
        {"20240131", "2024-01-31"},
        {"2024013", "2024013"},
        {"", ""},
        {"202401311", "202401311"},
        {"2024-01-31", "2024-01-31"},
        {"abcdefgh", "abcd-ef-gh"},  // only the length is tested, as yt-dlp's field always is digits
    };
    for (const Case& c : cases) EXPECT_EQ(format_upload_date(c.date), c.text) << c.date;
}

}  // namespace
}  // namespace vantle
