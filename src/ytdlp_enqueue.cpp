// Enqueue from the preview: a Ready preview becomes one queue item, or one per selected playlist
// entry, carrying the choices made on the staging card.
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "thumbnail.h"
#include "wake.h"
#include "ytdlp_ops.h"

namespace vantle {

namespace {

std::string _trimmed_text(const char (&text)[ytdlp_trim_text_size]) {
    return std::string(_ytdlp_trim(std::string_view(text, strnlen(text, ytdlp_trim_text_size))));
}

struct Thumb_Request {
    std::string key;
    std::string url;
};

struct Common_Choices {
    Quality_Preset preset;
    bool match_source_format;
    std::string format_id;
    bool embed_thumbnail;
    bool embed_subtitles;
    bool sponsorblock_skip;
    std::string trim_from;
    std::string trim_to;
};

// Appends one Queued item with the staging card's choices; null when it could not be made or the
// same request is already queued or running (counted in duplicates). Without a thumbnail key the
// item gets its own, without a title the address stands in.
Queue_Item* _enqueue_locked(Downloader& d, const Config& cfg, const Common_Choices& c, const std::string& url,
                            const std::string& video_id, const std::string& thumb_key, const std::string& title,
                            const std::string& channel, int64_t duration, int64_t playlist_index,
                            int64_t* duplicates) {
    Queue_Item* item = _make_queue_item_locked(d, cfg);
    if (!item) return nullptr;
    _replace_str_yt(item->url, url);
    _replace_str_yt(item->video_id, video_id);
    _replace_str_yt(item->thumb_key, !thumb_key.empty() ? thumb_key : "item_" + std::to_string(item->id));
    _replace_str_yt(item->title, !title.empty() ? title : url);
    _replace_str_yt(item->channel, channel);
    item->duration = duration;
    item->preset = c.preset;
    item->match_source_format = c.match_source_format;
    _replace_str_yt(item->format_id, c.format_id);
    item->embed_thumbnail = c.embed_thumbnail;
    item->embed_subtitles = c.embed_subtitles;
    item->sponsorblock_skip = c.sponsorblock_skip;
    _replace_str_yt(item->trim_from, c.trim_from);
    _replace_str_yt(item->trim_to, c.trim_to);
    item->playlist_index = playlist_index;
    if (_same_request_locked(d, *item)) {
        _discard_new_item_locked(d, item);
        if (duplicates) ++*duplicates;
        return nullptr;
    }
    d.queue.push_back(item);
    return item;
}

}  // namespace

std::string _staging_format_selector_locked(const Staging& s) {
    if (s.preset != Custom_Format) return {};
    if (s.selected_format < 0 || s.selected_format >= static_cast<int64_t>(s.formats.size())) return {};
    const Format_Row& row = s.formats[static_cast<size_t>(s.selected_format)];
    if (row.audio_only) return row.format_id;
    // A video-only row: merge the best audio into it, or take the row alone when that fails.
    if (row.vcodec == "none" || row.acodec == "none") return row.format_id + "+ba/" + row.format_id;
    return row.format_id;
}

int64_t ytdlp_enqueue_from_staging(Downloader& d, const Config& cfg, Thumbnail_Cache* thumbnails,
                                   int64_t* duplicates) {
    std::vector<Thumb_Request> requests;
    int64_t count = 0;
    int64_t dups = 0;
    {
        std::lock_guard<std::mutex> hold(d.lock);
        const Staging& s = d.staging;
        if (s.state != Staging_State::Ready) return 0;
        // The card refuses such a range at its field; this keeps any other caller from queueing it.
        if (ytdlp_clip_refused(ytdlp_check_staging_clip(s))) {
            _append_console_locked(d, "[queue] Not added: the clip range cannot be downloaded");
            return 0;
        }
        Common_Choices c{s.preset,          s.match_source_format, _staging_format_selector_locked(s),
                         s.embed_thumbnail, s.embed_subtitles,     s.sponsorblock_skip,
                         _trimmed_text(s.trim_from), _trimmed_text(s.trim_to)};
        if (s.is_playlist) {
            for (const Playlist_Entry& e : s.entries) {
                if (!e.selected || e.url.empty() || !ytdlp_entry_selectable(e)) continue;
                Queue_Item* item =
                    _enqueue_locked(d, cfg, c, e.url, e.id, e.id, e.title, e.channel, e.duration, e.page_index, &dups);
                if (!item) continue;
                ++count;
                if (!e.id.empty())
                    requests.push_back({item->thumb_key,
                                        thumbnail_url_for_video(e.id, "", ytdlp_is_youtube_address(e.url))});
            }
        } else if (!s.url.empty()) {
            const std::string& key = !s.thumb_key.empty() ? s.thumb_key : s.video_id;
            Queue_Item* item =
                _enqueue_locked(d, cfg, c, s.url, s.video_id, key, s.title, s.channel, s.duration, 0, &dups);
            if (item) {
                ++count;
                if (!s.thumb_url.empty()) requests.push_back({item->thumb_key, s.thumb_url});
            }
        }
        if (count > 0)
            _append_console_locked(d, "[queue] Enqueued " + std::to_string(count) + " item(s) from staging");
        if (dups > 0)
            _append_console_locked(d, "[queue] Not added again, already queued or running: " + std::to_string(dups));
    }
    if (duplicates) *duplicates = dups;
    if (count > 0) wake_post();  // the next frame's scheduler step starts them
    if (thumbnails)
        for (const Thumb_Request& r : requests) thumbnail_cache_request(*thumbnails, r.key, r.url);
    return count;
}

}  // namespace vantle
