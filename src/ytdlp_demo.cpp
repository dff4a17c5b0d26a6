// The demonstration data: the seeded preview with its format rows, the five queue items with their
// logs and speed history, the console lines, and the table of procedural thumbnails.
#include "ytdlp_demo.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string_view>
#include <vector>

#include "platform_win.h"
#include "thumbnail.h"
#include "ytdlp_ops.h"

namespace vantle {

// Shown as the preview's address only; the preview's video_id is set separately to "demo_staging"
// and is not read out of this link.
const char* const ytdlp_demo_staging_url = "https://www.youtube.com/watch?v=vN7xArenaUI";

// Each key has to equal a thumb_key set below: "demo_staging" for the preview, and "demo_" plus
// the row number for the queue items. A sixth queue item would need its own row here and a larger
// ytdlp_demo_art_count.
const Demo_Art ytdlp_demo_art[ytdlp_demo_art_count] = {
    {"demo_staging", {0x18, 0x22, 0x3a}, {0x58, 0x24, 0x4a}, {0xeb, 0x44, 0x5a}},
    {"demo_1", {0x12, 0x2c, 0x3e}, {0x1e, 0x60, 0x76}, {0x38, 0xbd, 0xf8}},
    {"demo_2", {0x2e, 0x18, 0x3e}, {0x84, 0x2e, 0x56}, {0xf4, 0x72, 0xb6}},
    {"demo_3", {0x1a, 0x30, 0x2a}, {0x4a, 0x6c, 0x42}, {0x4a, 0xde, 0x80}},
    {"demo_4", {0x24, 0x24, 0x34}, {0x52, 0x4a, 0x7c}, {0xa7, 0x8b, 0xfa}},
    {"demo_5", {0x38, 0x1a, 0x1e}, {0x70, 0x2a, 0x26}, {0xf8, 0x71, 0x71}},
};

namespace {

// Holds just what differs between the items by hand. Ids, addresses and thumbnail keys are derived
// from the row's position in _make_demo_item.
struct _Demo_Item {
    const char* title;
    const char* channel;
    int64_t duration;
    Quality_Preset preset;
    bool match_source;
    bool embed_thumbnail;
    Item_Status status;
    // A fraction from 0 to 1 that should agree with done / total: 155189248 / 242483200 is 0.64
    // for the first row.
    float progress;
    int64_t done;
    int64_t total;
};

// Row order matters. Row n (counted from 1) becomes id 100 + n, and both _seed_item_extras and the
// console lines refer to those ids, so moving a row would give it another item's log.
const _Demo_Item _demo_items[5] = {
    {"Designing Data-Oriented Node Graph Editors in OpenGL 3.3", "Systems Craft", 2145, Best_1080p_MP4, false, true,
     Item_Status::Downloading, 0.64f, 155189248, 242483200},
    {"4K HDR Cinematography Reel — Tokyo Night Rain (60fps)", "Neon Drift Films", 738, Best_4K_Max, true,
     true, Item_Status::Merging, 1.0f, 432013312, 432013312},
    {"[4K] 서울 야경 타임랩스 — 남산에서 한강까지", "스튜디오 한강", 3810, Audio_MP3_320, false, true,
     Item_Status::Queued, 0.0f, 0, 0},
    {"First-Principles Compilers: Fast Builds Under 200ms", "Toolchain Engineering", 4615, Compact_720p, false, true,
     Item_Status::Completed, 1.0f, 93742694, 93742694},
    {"Members-Only Stream VOD — Engine Architecture Deep Dive", "Studio Devlog", 1920, Best_1080p_MP4,
     false, false, Item_Status::Failed, 0.23f, 28311552, 123093700},
};

// Shared by the completed item's path and its log line so the two agree. The "demo004" in it
// repeats the video_id built for row 4.
const char* const _completed_file = "First-Principles Compilers [demo004].mp4";

// The caller holds the Downloader's lock and has already released the previous preview; this only
// fills in fields.
void _seed_staging_locked(Staging& s) {
    s.state = Staging_State::Ready;
    s.url = ytdlp_demo_staging_url;
    s.video_id = "demo_staging";
    s.title = "Memory Arenas and a Zero-Allocation Immediate-Mode UI, From Scratch";
    s.channel = "Handmade Lab";
    s.duration = 5420;
    s.view_count = 184320;
    s.upload_date = "20250218";
    s.thumb_key = "demo_staging";
    s.thumb_url = "demo://staging";
    s.preset = Best_1080p_MP4;
    s.match_source_format = true;
    s.embed_thumbnail = true;
    s.formats = {
        {"313", "webm", "3840x2160", 60.0f, "vp9", "none", 1420000000, "2160p60 HDR", false},
        {"137", "mp4", "1920x1080", 60.0f, "avc1.64002a", "none", 412000000, "1080p60", false},
        {"22", "mp4", "1280x720", 30.0f, "avc1.64001F", "mp4a.40.2", 188000000, "720p", false},
        {"251", "webm", "audio 160k", 0.0f, "none", "opus", 64200000, "medium", true},
        {"140", "m4a", "audio 128k", 0.0f, "none", "mp4a.40.2", 52800000, "medium", true},
    };
}

// The sparkline of the downloading item: a gentle wave around 13.8 MiB/s.
void _seed_speed_history(Queue_Item& item) {
    // The two waves add up to at most 3.2 either way, so the samples stay within 10.6 and 17.0,
    // inside the clamp. The first one is 0 + 1.1 + 13.8 = 14.9.
    for (int i = 0; i < 42; i++) {
        double v = 2.1 * std::sin(0.35 * i) + 1.1 * std::cos(0.78 * i) + 13.8;
        _push_speed_sample(item, static_cast<float>(std::clamp(v, 6.5, 19.5)));
    }
}

// Picks its case by id and copies the url into a log line, so both must be set before the call.
// Item 103 is still queued and takes the default, with no log.
void _seed_item_extras(Queue_Item& item, const std::string& output_dir) {
    switch (item.id) {
        case 101:
            // Bytes per second: 14.8 * 1048576, the same rate as the 14.80MiB/s in the log line
            // below.
            item.speed = 15518924.8;
            // The 87293952 bytes left at that speed take about 5.6 seconds, rounded up to 6.
            item.eta = 6;
            _seed_speed_history(item);
            _append_item_log_locked(item, "[youtube] Extracting URL: " + item.url);
            _append_item_log_locked(item, "[info] demo001: Downloading 1 format(s): 137+140");
            _append_item_log_locked(item, "[download]  64.0% of 231.25MiB at 14.80MiB/s ETA 00:06");
            break;
        case 102:
            _append_item_log_locked(item, "[Merger] Merging formats into \"4K HDR Cinematography Reel [demo002].mp4\"");
            break;
        case 104:
            // Nothing is written to disk, so the file-exists flag stays false.
            item.output_path = platform_join(output_dir, _completed_file);
            _append_item_log_locked(item, std::string("[EmbedThumbnail] ffmpeg: Adding thumbnail to \"") +
                                              _completed_file + "\"");
            break;
        case 105:
            item.error = "HTTP Error 403: Forbidden (try browser cookies or update yt-dlp)";
            _append_item_log_locked(item, "ERROR: unable to download video data: HTTP Error 403: Forbidden");
            break;
        default: break;
    }
}

// Takes n from 1 to 5 and returns a new item the caller owns, or null when memory runs out.
Queue_Item* _make_demo_item(int n, const std::string& output_dir) {
    const _Demo_Item& src = _demo_items[n - 1];
    auto* item = new (std::nothrow) Queue_Item();
    if (!item) return nullptr;
    // One character is enough only while n stays below 10.
    const std::string digit(1, static_cast<char>('0' + n));
    item->id = 100 + n;
    item->video_id = "demo00" + digit;
    item->url = ytdlp_youtube_watch_url(item->video_id);
    item->thumb_key = "demo_" + digit;
    item->title = src.title;
    item->channel = src.channel;
    item->duration = src.duration;
    item->preset = src.preset;
    item->match_source_format = src.match_source;
    item->embed_thumbnail = src.embed_thumbnail;
    item->output_dir = output_dir;
    item->output_template = ytdlp_default_output_template;
    item->status = src.status;
    item->progress = src.progress;
    item->display_progress = src.progress;
    item->downloaded_bytes = src.done;
    item->total_bytes = src.total;
    // Comes last because it reads the id and url set above.
    _seed_item_extras(*item, output_dir);
    return item;
}

// Needs d.lock held and old_items empty on entry: the swap hands the former queue to the caller
// and would put anything already in old_items into the new queue.
void _seed_demo_locked(Downloader& d, const std::string& output_dir, std::vector<Queue_Item*>& old_items) {
    _free_staging_locked(d.staging);
    old_items.swap(d.queue);
    d.console.clear();

    _seed_staging_locked(d.staging);
    for (int n = 1; n <= 5; n++) {
        // A failed allocation leaves a gap, and the remaining items keep their own ids.
        Queue_Item* item = _make_demo_item(n, output_dir);
        if (item) d.queue.push_back(item);
    }
    // One past the last seeded id, 105, so the next item added does not share an id with a demo
    // item.
    d.next_id = 106;

    // These lines repeat figures and names from the item logs by hand, so a change to one needs
    // the same change in the other.
    static const std::string_view console[] = {
        "[Vantle] Demo mode active — seeded 5 queue items and 1 staging preview",
        "[#101] [download] 64.0% of 231.25MiB at 14.80MiB/s ETA 00:06",
        "[#102] [Merger] Merging formats into \"4K HDR Cinematography Reel [demo002].mp4\"",
        "[#104] Completed: First-Principles Compilers [demo004].mp4",
        "[#105] ERROR: HTTP Error 403: Forbidden",
    };
    for (std::string_view line : console) _append_console_locked(d, line);
}

}  // namespace

// Runs in app_init before any worker exists. The old items are still released after the lock,
// since releasing one joins a worker that may need the lock to finish.
void ytdlp_seed_demo_data(Downloader& d, const std::string& output_dir) {
    // Declared outside the locked block so the detached items outlive it.
    std::vector<Queue_Item*> old_items;
    {
        std::lock_guard<std::mutex> hold(d.lock);
        _seed_demo_locked(d, output_dir, old_items);
    }
    for (Queue_Item* item : old_items) _free_queue_item(item);
}

void ytdlp_seed_demo_thumbnails(Thumbnail_Cache& cache) {
    for (const Demo_Art& art : ytdlp_demo_art)
        thumbnail_cache_seed_demo_art(cache, art.key, art.colour_a, art.colour_b, art.colour_c);
}

}  // namespace vantle
