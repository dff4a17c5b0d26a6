// The download options with the real yt-dlp against media served from 127.0.0.1: the output
// template names the file, the rate limit holds the speed down, the subtitle languages decide
// whether an HTML5 page's track ends up in the file, the network and compatibility switches are
// accepted, and the current yt-dlp build knows every cookie browser the settings offer.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>

#include "platform_win.h"
#include "real_downloads.h"
#include "ytdlp_ops.h"
#include "ytdlp_options.h"

using namespace vantle;
using namespace vantle::test;

namespace {

const char* const subtitle_vtt =
    "WEBVTT\n\n00:00:00.000 --> 00:00:02.000\nHello from the track\n";

class Options_Download : public Real_Downloads<> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(start(platform_find_in_path("yt-dlp").path));
        Http_Response page;
        page.content_type = "text/html";
        page.body = "<html><head><title>Track page</title></head><body><video controls src=\"/sample.mp4\">"
                    "<track kind=\"subtitles\" srclang=\"en\" label=\"English\" src=\"/sub.en.vtt\"></video>"
                    "</body></html>";
        http_server_add_route(server, "/page.html", page);
        Http_Response vtt;
        vtt.content_type = "text/vtt";
        vtt.body = subtitle_vtt;
        http_server_add_route(server, "/sub.en.vtt", vtt);
    }
    int subtitle_streams(const std::string& file) {
        std::string out;
        media_run("ffprobe -v error -select_streams s -show_entries stream=index -of csv=p=0 " +
                      media_shell_quote(file),
                  &out);
        return int(nonempty_lines(out).size());
    }
};

TEST_F(Options_Download, TemplateNamesTheFileInsideTheFolder) {
    cfg.output_template = "%(title)s-%(id)s-kept.%(ext)s";
    const Item_View v = run("/sample.mp4");
    ASSERT_EQ(v.status, Item_Status::Completed) << v.error;
    EXPECT_EQ(v.output_path, platform_join(out_dir, "sample-sample-kept.mp4"));
    EXPECT_TRUE(platform_file_exists(v.output_path));
}

TEST_F(Options_Download, SubtitleLanguagesDecideWhetherTheTrackIsEmbedded) {
    cfg.embed_subtitles = true;
    for (const char* langs : {"en", "fr"}) {
        SCOPED_TRACE(langs);
        cfg.options.sub_langs = langs;
        const Item_View v = run("/page.html");
        ASSERT_EQ(v.status, Item_Status::Completed) << v.error;
        EXPECT_EQ(subtitle_streams(v.output_path), std::string(langs) == "en" ? 1 : 0);
        ytdlp_remove(d, v.id);
        platform_delete_file(v.output_path);
    }
}

TEST_F(Options_Download, RateLimitHoldsTheSpeedDown) {
    ASSERT_TRUE(media_write_large_file(platform_join(media_dir, "big.mp4"), 1536 * 1024));
    cfg.options.rate_limit = "512K";
    const int64_t id = add_item(d, cfg, http_server_url(server, "/big.mp4"), Custom_Format);
    double fastest = 0;
    pump_until(
        d, engine, nullptr, 2,
        [&] {
            std::lock_guard<std::mutex> hold(d.lock);
            for (const Queue_Item* item : d.queue) {
                if (item->id != id) continue;
                fastest = std::max(fastest, item->speed);
                return item->status == Item_Status::Completed || item->status == Item_Status::Failed;
            }
            return true;
        },
        120000);
    const Item_View v = item_view(d, id);
    ASSERT_EQ(v.status, Item_Status::Completed) << v.error;
    // Unlimited, the loopback copy runs at hundreds of MiB/s; yt-dlp's limit keeps its own
    // reported speed near 512 KiB/s (bursts allowed for).
    EXPECT_GT(fastest, 0.0);
    EXPECT_LT(fastest, 2.0 * 512 * 1024) << fastest;
}

TEST_F(Options_Download, NetworkAndCompatibilitySwitchesAreAccepted) {
    cfg.options.retries = "2";
    cfg.options.sleep_requests = "0";
    cfg.options.sleep_interval = "0";
    cfg.options.force_ipv4 = true;
    cfg.options.most_compatible = true;
    cfg.options.extra_args = "--geo-bypass --add-header 'X-Test: a b'";
    const Item_View v = run("/sample.mp4");
    ASSERT_EQ(v.status, Item_Status::Completed) << v.error;
    EXPECT_TRUE(platform_file_exists(v.output_path));
}

// The current build names the browsers it knows when given one it does not; every browser the
// settings offer must be accepted (its error is then about the missing browser profile instead).
TEST(Options_Cookies, CurrentYtdlpKnowsEveryBrowserTheSettingsOffer) {
    const std::string current = std::string(VANTLE_SHARED_DIR) + "/fixtures/ytdlp/bin/yt-dlp-2026.08.19";
    if (!platform_file_exists(current)) GTEST_SKIP() << "no current yt-dlp build at " << current;
    std::string out;
    media_run("python3 " + media_shell_quote(current) + " --cookies-from-browser nosuch --simulate x 2>&1", &out);
    const size_t at = out.find("Supported browsers are: ");
    ASSERT_NE(at, std::string::npos) << out;
    const std::string known = out.substr(at);
    for (int b = 1; b < config_cookie_browser_count; ++b) {
        const char* name = _cookie_browser_arg(Cookie_Browser(b));
        ASSERT_NE(name, nullptr);
        EXPECT_NE(known.find(name), std::string::npos) << name << " not in " << known;
    }
    // And it lists none the settings lack.
    size_t count = std::count(known.begin(), known.end(), ',') + 1;
    EXPECT_EQ(count, size_t(config_cookie_browser_count - 1)) << known;
}

}  // namespace
