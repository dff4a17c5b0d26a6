// The fixture of the tests that download for real: a yt-dlp build and ffmpeg against media the
// suite makes once with ffmpeg and serves from 127.0.0.1, a downloads folder of the test's own,
// settings that write there, and the queue with the waits the tests share. Header-only: each e2e
// test is its own binary. Base is ::testing::Test or a parameterised test.
#pragma once
#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "http_server.h"
#include "media_downloads.h"
#include "media_fixture.h"
#include "platform_win.h"
#include "ytdlp_ops.h"

namespace vantle::test {

template <class Base = ::testing::Test>
class Real_Downloads : public Base {
protected:
    static void SetUpTestSuite() {
        media_dir = media_make_temp_dir("media");
        ASSERT_FALSE(media_dir.empty());
        ASSERT_TRUE(media_generate(media, media_dir)) << media.error;
    }
    static void TearDownTestSuite() { media_remove_tree(media_dir); }

    // From SetUp (under ASSERT_NO_FATAL_FAILURE): serves the media and points the engine record
    // at this yt-dlp, with the version it reports, and at the first ffmpeg on PATH.
    void start(const std::string& ytdlp) {
        ASSERT_FALSE(ytdlp.empty()) << "yt-dlp is not installed";
        ASSERT_TRUE(http_server_start(server, media_dir));
        out_dir = media_make_temp_dir("downloads");
        ASSERT_FALSE(out_dir.empty());
        std::string version;
        media_run(media_shell_quote(ytdlp) + " --version", &version);
        version.erase(version.find_last_not_of(" \r\n") + 1);
        engine_set_tools(engine, ytdlp, platform_find_in_path("ffmpeg").path, version);
        cfg = test_config(out_dir);
    }
    void TearDown() override {
        ytdlp_shutdown(d);
        http_server_stop(server);
        media_remove_tree(out_dir);
    }

    std::string url(const std::string& path) { return http_server_url(server, path); }
    // The preview's state once the inspection of address has ended.
    Staging_State inspect(const std::string& address, bool full = false) {
        ytdlp_start_inspect(d, engine, cfg, nullptr, address, full);
        Staging_State s = Staging_State::Inspecting;
        wait_until([&] {
            std::lock_guard<std::mutex> hold(d.lock);
            s = d.staging.state;
            return s != Staging_State::Inspecting;
        });
        return s;
    }
    // Queues one request with the settings as they are (and a clip range) and runs the queue
    // until it settles.
    Item_View run(const std::string& path, Quality_Preset preset = Best_1080p_MP4, const std::string& from = "",
                  const std::string& to = "") {
        const int64_t id = add_item(d, cfg, url(path), preset);
        {
            std::lock_guard<std::mutex> hold(d.lock);
            d.queue.back()->trim_from = from;
            d.queue.back()->trim_to = to;
        }
        EXPECT_TRUE(pump_until(d, engine, nullptr, 4, [&] { return queue_settled(d); }, 120000));
        return item_view(d, id);
    }

    static inline std::string media_dir;
    static inline Media_Set media;
    Http_Server server;
    std::string out_dir;
    Downloader d;
    Engine engine;
    Config cfg;
};

}  // namespace vantle::test
