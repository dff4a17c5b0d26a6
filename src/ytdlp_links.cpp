// Link helpers: the one table of known media hosts, white-space trimming, address cleaning,
// YouTube video ids and addresses, and the media-link test the clipboard paths use.
#include <string>

#include "text.h"
#include "ytdlp.h"

namespace vantle {

const std::string_view ytdlp_media_hosts[ytdlp_media_host_count] = {
    "youtube.com/",   "www.youtube.com/", "m.youtube.com/", "music.youtube.com/", "youtu.be/",
    "twitch.tv/",     "www.twitch.tv/",   "vimeo.com/",     "x.com/",             "twitter.com/",
    "tiktok.com/",    "www.tiktok.com/",  "soundcloud.com/",
};

namespace {

bool _lead_space_length(std::string_view s, size_t& len) {
    uint32_t cp = 0;
    size_t n = utf8_decode(s, 0, cp);
    if (n == 0 || !utf8_is_space(cp)) return false;
    len = n;
    return true;
}

bool _trail_space_length(std::string_view s, size_t& len) {
    size_t start = s.size() - 1;
    // Step back over at most three continuation bytes to the sequence's first byte.
    while (start > 0 && s.size() - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    uint32_t cp = 0;
    size_t n = utf8_decode(s, start, cp);
    if (n == 0 || n != s.size() - start || !utf8_is_space(cp)) return false;
    len = n;
    return true;
}

bool _is_id_terminator(char c) { return c == '\t' || c == ' ' || c == '#' || c == '&' || c == '/' || c == '?'; }

std::string _id_until_terminator(std::string_view rest) {
    size_t end = 0;
    while (end < rest.size() && !_is_id_terminator(rest[end])) ++end;
    return std::string(rest.substr(0, end));
}

// A scheme's remainder counts as a web address when it has a host-like dot in it.
bool _rest_looks_like_address(std::string_view rest) {
    return rest.size() >= 3 && rest.find('.') != std::string_view::npos;
}

}  // namespace

std::string_view _ytdlp_trim(std::string_view text) {
    auto plain = [](char c) { return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x80; };
    // Nearly every line starts and ends with a visible ASCII character.
    if (!text.empty() && plain(text.front()) && plain(text.back())) return text;
    size_t len = 0;
    while (!text.empty() && _lead_space_length(text, len)) text.remove_prefix(len);
    while (!text.empty() && _trail_space_length(text, len)) text.remove_suffix(len);
    return text;
}

std::string _sanitize_url(std::string_view text) {
    std::string_view t = _ytdlp_trim(text);
    if (t.empty()) return {};
    if (t.find_first_of("\r\n") == std::string_view::npos) return std::string(t);
    std::string joined;
    joined.reserve(t.size());
    for (char c : t)
        if (c != '\r' && c != '\n') joined.push_back(c);
    return std::string(_ytdlp_trim(joined));
}

std::string _youtube_video_id(std::string_view address) {
    std::string_view t = _ytdlp_trim(address);
    if (t.empty()) return {};
    const std::string low = ascii_lower(t);  // same length, so positions carry over to t

    const std::string_view short_host = ytdlp_media_hosts[ytdlp_host_youtube_short];
    size_t at = low.find(short_host);
    if (at != std::string::npos && at + short_host.size() < t.size())
        return _id_until_terminator(t.substr(at + short_host.size()));

    if (low.find(ytdlp_media_hosts[ytdlp_host_youtube]) == std::string::npos) return {};
    for (std::string_view marker : {"/shorts/", "/live/", "/embed/", "/v/"}) {
        at = low.find(marker);
        if (at != std::string::npos && at + marker.size() < t.size())
            return _id_until_terminator(t.substr(at + marker.size()));
    }
    size_t q = t.find('?');
    if (q == std::string_view::npos) return {};
    std::string_view query = t.substr(q + 1);
    while (true) {
        size_t amp = query.find('&');
        std::string_view piece = query.substr(0, amp);
        if (piece.starts_with("v=")) return _id_until_terminator(piece.substr(2));
        if (amp == std::string_view::npos) return {};
        query.remove_prefix(amp + 1);
    }
}

bool ytdlp_is_media_url(std::string_view text) {
    std::string_view t = _ytdlp_trim(text);
    if (t.size() < 6) return false;
    if (t.find_first_of(" \t\r\n") != std::string_view::npos) return false;
    const std::string l = ascii_lower(t);
    const std::string_view lv = l;
    if (lv.starts_with("http://")) return _rest_looks_like_address(lv.substr(7));
    if (lv.starts_with("https://")) return _rest_looks_like_address(lv.substr(8));
    for (std::string_view host : ytdlp_media_hosts)
        if (lv.starts_with(host)) return true;
    return false;
}

const char* const ytdlp_youtube_web_host = "www.youtube.com";

std::string ytdlp_youtube_watch_url(std::string_view video_id) {
    std::string url = "https://";
    url += ytdlp_youtube_web_host;
    url += "/watch?v=";
    url += video_id;
    return url;
}

bool ytdlp_is_youtube_address(std::string_view address) {
    // Only the address's own host counts: "youtube.com/" inside another site's path or query, or a
    // look-alike host, must not send that site's video id to YouTube's image server.
    std::string low = ascii_lower(address);
    size_t start = 0;
    size_t scheme = low.find("://");
    if (scheme != std::string::npos) {
        std::string_view name(low.data(), scheme);
        if (name != "http" && name != "https") return false;
        start = scheme + 3;
    }
    size_t end = low.find_first_of("/?#", start);
    std::string host = low.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t at = host.rfind('@');
    if (at != std::string::npos) host.erase(0, at + 1);
    size_t colon = host.find(':');
    if (colon != std::string::npos) host.erase(colon);
    while (!host.empty() && host.back() == '.') host.pop_back();
    if (host.empty()) return false;
    host += '/';
    for (size_t i = ytdlp_host_youtube; i <= ytdlp_host_youtube_short; ++i) {
        if (host == ytdlp_media_hosts[i]) return true;
    }
    return false;
}

}  // namespace vantle
