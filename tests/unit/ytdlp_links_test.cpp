// Link helpers: address cleaning, YouTube video ids, the media-link test and the host table.
#include <gtest/gtest.h>

#include <string>

#include "ytdlp.h"

namespace vantle {
namespace {

// Runs the link helpers over tables of named inputs and compares each result with the expected
// one. Text_Case serves the helpers that return text, and Media_Case the one that answers yes or
// no. Rows do not depend on one another, so a row can be added or moved freely, and a failing row
// prints its name. The last two tests check the host table and the trimming directly instead of
// through a link.
struct Text_Case {
    const char* name;
    std::string input;
    std::string expected;
};

// Line breaks vanish wherever they stand, so "v=ab" and "cd" on two lines join to "v=abcd". Spaces
// go from the ends alone, which is why "a b" is kept. U+3000 and U+00A0 count as space too, and
// input of nothing but white space gives an empty string.
TEST(YtdlpLinks, SanitizeUrl) {
    const Text_Case cases[] = {
        {"plain", "https://youtu.be/abc", "https://youtu.be/abc"},
        {"surrounding space", "  https://youtu.be/abc \t", "https://youtu.be/abc"},
        {"embedded line break", "https://www.youtube.com/watch?v=ab\r\ncd", "https://www.youtube.com/watch?v=abcd"},
        {"break then space at the end", "https://x.com/a\n \n", "https://x.com/a"},
        {"leading break and space", "\n  https://x.com/a", "https://x.com/a"},
        {"only white space", " \t\r\n ", ""},
        {"empty", "", ""},
        {"unicode spaces", "\u3000https://vimeo.com/1\u00a0", "https://vimeo.com/1"},
        {"inner space kept", "a b", "a b"},
    };
    for (const Text_Case& c : cases) EXPECT_EQ(_sanitize_url(c.input), c.expected) << c.name;
}

// An empty result means that no id was found. The id ends at the first &, ?, #, /, space or tab.
// Hosts and path markers such as /SHORTS/ match in any case, while "v=" must be lower case and the
// id keeps its capitals.
TEST(YtdlpLinks, YoutubeVideoId) {
    // Two rows fix the order of the search. In "watch?v=fallback&next=youtu.be/" nothing follows
    // the short host, so the search goes on to youtube.com and finds "fallback". In
    // "youtu.be/?v=x" something does follow it, but it starts with a terminator, so the id is
    // empty and "x" is not taken up.
    const Text_Case cases[] = {
        {"watch", "https://www.youtube.com/watch?v=dQw4w9WgXcQ", "dQw4w9WgXcQ"},
        {"v after other parameters", "https://www.youtube.com/watch?feature=share&t=5&v=abc123", "abc123"},
        {"v followed by parameter", "https://youtube.com/watch?v=abc&list=PL1", "abc"},
        {"short link", "https://youtu.be/xyz789", "xyz789"},
        {"short link with query", "https://youtu.be/xyz789?t=30", "xyz789"},
        {"bare short link", "youtu.be/xyz789", "xyz789"},
        {"shorts", "https://www.youtube.com/shorts/sh0rt", "sh0rt"},
        {"live", "https://www.youtube.com/live/l1ve?si=x", "l1ve"},
        {"embed", "https://www.youtube.com/embed/emb/extra", "emb"},
        {"v path", "https://www.youtube.com/v/vpath#t=1", "vpath"},
        {"music", "https://music.youtube.com/watch?v=mus1c", "mus1c"},
        {"mobile", "https://m.youtube.com/watch?v=mob1le&x=1", "mob1le"},
        {"stops at hash", "https://www.youtube.com/watch?v=abc#t=1", "abc"},
        {"stops at question mark", "https://youtu.be/abc?x", "abc"},
        {"stops at slash", "https://youtu.be/abc/def", "abc"},
        {"stops at space", "https://youtu.be/abc def", "abc"},
        {"stops at tab", "https://youtu.be/abc\tdef", "abc"},
        {"stops at ampersand", "https://youtu.be/abc&def", "abc"},
        {"host in capitals", "HTTPS://WWW.YOUTUBE.COM/watch?v=CaseKept", "CaseKept"},
        {"short host in capitals", "https://YOUTU.BE/CaseKept", "CaseKept"},
        {"shorts marker in capitals", "https://youtube.com/SHORTS/Abc", "Abc"},
        {"v= is case-sensitive", "https://www.youtube.com/watch?V=abc", ""},
        {"no query", "https://www.youtube.com/channel/UC123", ""},
        {"query without v", "https://www.youtube.com/results?search_query=x", ""},
        {"playlist only", "https://www.youtube.com/playlist?list=PL123", ""},
        {"empty v", "https://www.youtube.com/watch?v=", ""},
        {"other site", "https://vimeo.com/12345?v=abc", ""},
        {"empty", "", ""},
        {"white space", "   ", ""},
        {"surrounding space", "  https://youtu.be/abc  ", "abc"},
        {"empty short link falls through to the main domain",
         "https://www.youtube.com/watch?v=fallback&next=youtu.be/", "fallback"},
        {"short link followed by a terminator gives an empty id", "https://youtu.be/?v=x", ""},
        {"empty short link alone", "https://youtu.be/", ""},
        {"marker with nothing after it", "https://www.youtube.com/shorts/", ""},
    };
    for (const Text_Case& c : cases) EXPECT_EQ(_youtube_video_id(c.input), c.expected) << c.name;
}

struct Media_Case {
    const char* name;
    std::string input;
    bool expected;
};

TEST(YtdlpLinks, IsMediaUrl) {
    // White space is trimmed at the ends but rejects the link when it is inside. Line breaks have
    // to be looked for before _sanitize_url could remove them, or the two links on two lines would
    // join into one that passes.
    const Media_Case cases[] = {
        {"secure scheme in capitals", "HTTPS://WWW.EXAMPLE.COM/video", true},
        {"plain scheme and a dotted host", "http://example.org/v/1", true},
        {"plain scheme, two letters", "http://ab", false},
        {"plain scheme, three letters without dot", "http://abc", false},
        {"secure scheme, a.b", "https://a.b", true},
        {"secure scheme, no dot", "https://localhost/x", false},
        {"bare short link", "youtu.be/dQw4w9WgXcQ", true},
        {"bare youtube", "youtube.com/watch?v=1", true},
        {"bare www youtube", "www.youtube.com/watch?v=1", true},
        {"bare m youtube", "m.youtube.com/watch?v=1", true},
        {"bare music youtube", "music.youtube.com/watch?v=1", true},
        {"bare twitch", "twitch.tv/somebody", true},
        {"bare www twitch", "www.twitch.tv/somebody", true},
        {"bare vimeo", "vimeo.com/123", true},
        {"bare x", "x.com/user/status/1", true},
        {"bare twitter", "twitter.com/user/status/1", true},
        {"bare tiktok", "tiktok.com/@u/video/1", true},
        {"bare www tiktok", "www.tiktok.com/@u/video/1", true},
        {"bare soundcloud", "soundcloud.com/artist/track", true},
        {"bare host in capitals", "YOUTU.BE/abc", true},
        {"bare other site", "example.com/video", false},
        {"bare other site with www", "www.example.com/video", false},
        {"host without slash", "youtu.be", false},
        {"space inside", "https://example.com/a b", false},
        {"two links on two lines", "https://a.com/x\nhttps://b.com/y", false},
        {"tab inside", "https://a.com/\tx", false},
        {"carriage return inside", "https://a.com/\rx", false},
        {"surrounding space and line ends", "  https://youtu.be/abc \r\n", true},
        {"too short", "x.co/", false},
        {"empty", "", false},
        {"only spaces", "      ", false},
        {"plain text", "hello world", false},
        {"other scheme", "ftp://example.com/file", false},
    };
    for (const Media_Case& c : cases) EXPECT_EQ(ytdlp_is_media_url(c.input), c.expected) << c.name;
    // Signed addresses of 8 KB are links like any other, kept whole.
    const std::string long_link = "https://cdn.example.com/v.mp4?sig=" + std::string(8192, 'k');
    // The link has 34 + 8192 = 8226 characters, so a fixed buffer of 8192 bytes on the way would
    // cut it and fail the comparison below.
    EXPECT_TRUE(ytdlp_is_media_url(long_link));
    EXPECT_EQ(_sanitize_url(" " + long_link + "\r\n"), long_link);
}

// Capitals in a link still match, as "YOUTU.BE/abc" shows above, so the table has to hold the
// lower-case form. The closing slash keeps a longer name such as "x.com.example/" from passing as
// "x.com/".
TEST(YtdlpLinks, HostTableIsLowerCaseWithSlash) {
    // The bare-host rows of IsMediaUrl name the same number of hosts, so a new entry needs a row
    // there as well as a new count here.
    ASSERT_EQ(ytdlp_media_host_count, 13u);
    for (std::string_view host : ytdlp_media_hosts) {
        // This has to stop the test, because back() on an empty view is undefined.
        ASSERT_FALSE(host.empty());
        EXPECT_EQ(host.back(), '/') << host;
        for (char c : host) EXPECT_FALSE(c >= 'A' && c <= 'Z') << host;
    }
    // The named constants are positions in the table, so moving an entry without its constant
    // fails here.
    EXPECT_EQ(ytdlp_media_hosts[ytdlp_host_youtube], "youtube.com/");
    EXPECT_EQ(ytdlp_media_hosts[ytdlp_host_youtube_short], "youtu.be/");
}

TEST(YtdlpLinks, TrimHandlesUnicodeSpaceAndBrokenBytes) {
    EXPECT_EQ(_ytdlp_trim("\u2003 a b \u200a\t"), "a b");
    EXPECT_EQ(_ytdlp_trim("\u3000"), "");
    // Lone continuation or truncated sequences are text, not space.
    EXPECT_EQ(_ytdlp_trim("\x80 a \xe3\x80"), "\x80 a \xe3\x80");
    // These three bytes are U+3000 in UTF-8. The first two alone are a cut sequence and stay, as
    // the check above shows.
    EXPECT_EQ(_ytdlp_trim("\xe3\x80\x80"), "");
    EXPECT_EQ(_ytdlp_trim("\xec\x95\x88\xeb\x85\x95 "), "\xec\x95\x88\xeb\x85\x95");  // Korean text kept
}

}  // namespace
}  // namespace vantle
