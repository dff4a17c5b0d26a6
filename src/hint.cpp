// The hint table: rules in the order they are tried (the narrower causes before the broader ones
// that could also match their text), the explanations in English and Korean, and the labels of
// the actions.
#include "hint.h"

#include "text.h"

namespace vantle {

namespace {

using A = Hint_Action;

// Patterns are yt-dlp's, FFmpeg's, Python's, curl's and Windows' own wording, as they appear in
// ERROR lines, usage lines, tracebacks and our failure texts.
constexpr Hint_Rule _rules[] = {
    // A usage line names the option it rejects, which may read like another cause.
    {"no such option", "old_ytdlp", A::Update_Ytdlp},
    {"unrecognized arguments", "old_ytdlp", A::Update_Ytdlp},

    // Cookie reading fails inside yt-dlp's cookie module, often with a traceback that also says
    // "Permission denied" or "database is locked": these come before the disk rules.
    {"cookies.py", "cookies_unreadable", A::Choose_Cookies},
    {"cookie database", "cookies_unreadable", A::Choose_Cookies},
    {"cookies database", "cookies_unreadable", A::Choose_Cookies},
    {"DPAPI", "cookies_unreadable", A::Choose_Cookies},
    {"failed to decrypt", "cookies_unreadable", A::Choose_Cookies},

    {"not a bot", "bot_check", A::Choose_Cookies},
    {"confirm your age", "age_restricted", A::Choose_Cookies},
    {"age-restricted", "age_restricted", A::Choose_Cookies},
    {"age restricted", "age_restricted", A::Choose_Cookies},
    {"inappropriate for some users", "age_restricted", A::Choose_Cookies},
    {"private video", "private_video", A::Choose_Cookies},
    {"video is private", "private_video", A::Choose_Cookies},
    {"has been removed", "removed_video", A::None},
    {"video unavailable", "removed_video", A::None},
    {"no longer available", "removed_video", A::None},
    {"account associated with this video has been terminated", "removed_video", A::None},
    {"not available in your country", "geo_blocked", A::Open_Settings},
    {"not made this video available in your country", "geo_blocked", A::Open_Settings},
    {"geo restrict", "geo_blocked", A::Open_Settings},
    {"geo-restrict", "geo_blocked", A::Open_Settings},

    {"HTTP Error 429", "rate_limited", A::Retry},
    {"Too Many Requests", "rate_limited", A::Retry},
    {"rate-limit", "rate_limited", A::Retry},
    {"rate limit", "rate_limited", A::Retry},
    {"HTTP Error 403", "http_403", A::Update_Ytdlp},
    {"403: Forbidden", "http_403", A::Update_Ytdlp},
    {"403 Forbidden", "http_403", A::Update_Ytdlp},
    {"HTTP Error 404", "http_404", A::Open_Log},
    {"404: Not Found", "http_404", A::Open_Log},
    {"404 Not Found", "http_404", A::Open_Log},

    {"JavaScript runtime", "js_runtime", A::Install_Js_Runtime},
    {"js-runtimes", "js_runtime", A::Install_Js_Runtime},
    {"n challenge", "js_runtime", A::Install_Js_Runtime},
    {"n-challenge", "js_runtime", A::Install_Js_Runtime},
    {"nsig extraction failed", "js_runtime", A::Install_Js_Runtime},
    {"unable to extract nsig", "js_runtime", A::Install_Js_Runtime},
    {"signature extraction failed", "js_runtime", A::Install_Js_Runtime},
    {"signature solving failed", "js_runtime", A::Install_Js_Runtime},
    {"Requested format is not available", "format_unavailable", A::Update_Ytdlp},

    {"ffmpeg is not installed", "ffmpeg_missing", A::Install_Ffmpeg},
    {"ffmpeg not found", "ffmpeg_missing", A::Install_Ffmpeg},
    {"ffprobe and ffmpeg not found", "ffmpeg_missing", A::Install_Ffmpeg},
    {"FFmpeg is needed", "ffmpeg_missing", A::Install_Ffmpeg},
    {"ffmpeg-location", "ffmpeg_missing", A::Install_Ffmpeg},
    {"Conversion failed", "ffmpeg_failed", A::Open_Log},
    {"Postprocessing:", "ffmpeg_failed", A::Open_Log},
    {"ffmpeg exited with code", "ffmpeg_failed", A::Open_Log},
    {"merging of multiple formats", "ffmpeg_failed", A::Open_Log},

    {"Unsupported URL", "unsupported_url", A::Update_Ytdlp},

    {"No space left on device", "disk_full", A::Open_Settings},
    {"not enough space on the disk", "disk_full", A::Open_Settings},
    {"ENOSPC", "disk_full", A::Open_Settings},
    {"Permission denied", "folder_denied", A::Open_Settings},
    {"Access is denied", "folder_denied", A::Open_Settings},
    {"Operation not permitted", "folder_denied", A::Open_Settings},
    {"Read-only file system", "folder_denied", A::Open_Settings},

    {"Name or service not known", "host_not_found", A::Retry},
    {"Temporary failure in name resolution", "host_not_found", A::Retry},
    {"getaddrinfo failed", "host_not_found", A::Retry},
    {"nodename nor servname", "host_not_found", A::Retry},
    {"Could not resolve host", "host_not_found", A::Retry},
    {"No address associated with hostname", "host_not_found", A::Retry},
    {"curl exit code 6)", "host_not_found", A::Retry},
    {"curl: (6)", "host_not_found", A::Retry},
    {"Connection refused", "connection_refused", A::Retry},
    {"actively refused", "connection_refused", A::Retry},
    {"curl exit code 7)", "connection_refused", A::Retry},
    {"curl: (7)", "connection_refused", A::Retry},
    {"timed out", "timed_out", A::Retry},
    {"curl exit code 28)", "timed_out", A::Retry},
    {"curl: (28)", "timed_out", A::Retry},
};

// One explanation in both languages, found by the key that a rule hands out. Several rules may
// share a key, so the wording is kept once here and not beside each pattern.
struct _Text {
    // Must be spelled exactly as in the rules: patterns are matched in any case, but keys are
    // compared byte for byte.
    std::string_view key;
    // Slot 0 is English and slot 1 Korean. The slot is picked through _language_index, so the
    // order inside each row must agree with that function.
    const char* text[2];  // indexed by App_Language
};

// Each key used in _rules has a row here. Nothing checks this at compile time: a rule with a new
// or misspelled key would still yield a hint whose found() is true, but its explanation would be
// an empty string. The order of the rows does not matter while the keys are unique; with a
// duplicate key only the first row would be reached.
constexpr _Text _texts[] = {
    {"cookies_unreadable",
     {"The browser's cookies could not be read: the browser may be open and holding them locked, or it "
      "keeps them where yt-dlp cannot decrypt them. Close the browser, or choose another one.",
      "브라우저 쿠키를 읽지 못했습니다. 브라우저가 열려 있어 쿠키가 잠겨 있거나, yt-dlp가 해독할 수 없는 "
      "방식으로 저장되어 있을 수 있습니다. 브라우저를 닫거나 다른 브라우저를 선택하세요."}},
    {"bot_check",
     {"The site wants proof that you are not a bot. Use the cookies of a browser in which you are signed in.",
      "사이트에서 봇이 아님을 확인하려고 합니다. 로그인되어 있는 브라우저의 쿠키를 사용하세요."}},
    {"age_restricted",
     {"This video is age-restricted. Use the cookies of a browser signed in to an account that may watch it.",
      "연령 제한 동영상입니다. 시청 가능한 계정으로 로그인된 브라우저의 쿠키를 사용하세요."}},
    {"private_video",
     {"This video is private. If your account was given access, use the cookies of a browser signed in to it.",
      "비공개 동영상입니다. 접근 권한이 있는 계정이라면 그 계정으로 로그인된 브라우저의 쿠키를 사용하세요."}},
    {"removed_video",
     {"The video was removed or is unavailable; it cannot be downloaded.",
      "동영상이 삭제되었거나 볼 수 없는 상태라서 다운로드할 수 없습니다."}},
    {"geo_blocked",
     {"The video is not available in your country. A proxy in the network settings may reach it.",
      "이 동영상은 현재 국가에서 볼 수 없습니다. 네트워크 설정의 프록시로 접근할 수 있을 수도 있습니다."}},
    {"rate_limited",
     {"The site is limiting requests from your address (HTTP 429). Wait a while, then retry.",
      "사이트가 현재 주소의 요청을 제한하고 있습니다 (HTTP 429). 잠시 기다린 뒤 다시 시도하세요."}},
    {"http_403",
     {"The site refused the download (HTTP 403). A newer yt-dlp usually gets past this; browser cookies may help.",
      "사이트가 다운로드를 거부했습니다 (HTTP 403). 보통 yt-dlp를 업데이트하면 해결되며, 브라우저 쿠키가 도움이 될 수 "
      "있습니다."}},
    {"http_404",
     {"Nothing was found at this address (HTTP 404). Check the link.",
      "이 주소에서 아무것도 찾지 못했습니다 (HTTP 404). 링크를 확인하세요."}},
    {"js_runtime",
     {"yt-dlp needs a JavaScript runtime to solve this site's challenge. Install one in the Engines tab.",
      "이 사이트의 검증을 풀려면 yt-dlp에 JavaScript 런타임이 필요합니다. 엔진 탭에서 설치하세요."}},
    {"format_unavailable",
     {"The chosen quality or format is not offered for this video. Pick another preset, or update yt-dlp if "
      "the site does show it.",
      "선택한 화질이나 형식을 이 동영상에서 제공하지 않습니다. 다른 프리셋을 고르거나, 사이트에는 보인다면 yt-dlp를 "
      "업데이트하세요."}},
    {"ffmpeg_missing",
     {"FFmpeg is needed to merge video and audio or to convert audio, and it was not found.",
      "동영상과 오디오를 병합하거나 오디오를 변환하려면 FFmpeg가 필요한데 찾을 수 없습니다."}},
    {"ffmpeg_failed",
     {"FFmpeg could not merge or convert the download. The log shows its own message.",
      "FFmpeg가 병합 또는 변환에 실패했습니다. 로그에서 FFmpeg의 메시지를 확인하세요."}},
    {"unsupported_url",
     {"yt-dlp does not know this address. Check the link; a newer yt-dlp may support the site.",
      "yt-dlp가 이 주소를 지원하지 않습니다. 링크를 확인하세요. 최신 yt-dlp는 이 사이트를 지원할 수도 있습니다."}},
    {"old_ytdlp",
     {"This yt-dlp is too old for an option the download uses. Update yt-dlp.",
      "설치된 yt-dlp가 너무 오래되어 다운로드에 쓰이는 옵션을 모릅니다. yt-dlp를 업데이트하세요."}},
    {"disk_full",
     {"The disk is full. Free some space or choose another download folder.",
      "디스크 공간이 부족합니다. 공간을 확보하거나 다른 다운로드 폴더를 선택하세요."}},
    {"folder_denied",
     {"The download folder cannot be written. Choose another folder in the settings.",
      "다운로드 폴더에 쓸 수 없습니다. 설정에서 다른 폴더를 선택하세요."}},
    {"host_not_found",
     {"The host name could not be found. Check the address and your internet connection.",
      "호스트 이름을 찾을 수 없습니다. 주소와 인터넷 연결을 확인하세요."}},
    {"connection_refused",
     {"The server refused the connection. It may be down; try again later.",
      "서버가 연결을 거부했습니다. 서버가 중단되었을 수 있으니 나중에 다시 시도하세요."}},
    {"timed_out",
     {"The connection timed out. Check your internet connection and retry.",
      "연결 시간이 초과되었습니다. 인터넷 연결을 확인하고 다시 시도하세요."}},
};

// What one action is called, both for people and for tools. The two are kept apart so that a label
// can be reworded or translated without changing the word that logs and tools see.
struct _Action_Label {
    Hint_Action action;
    // The same in either language.
    const char* name;
    // Same slot order as _Text: English, then Korean.
    const char* text[2];
};

// Rows are found by their action field, not by position, so they need not follow the order of the
// enumeration. Each Hint_Action has a row; a new one added without a row would get an empty label
// and be named "none", as if there were nothing to do.
constexpr _Action_Label _actions[] = {
    {A::None, "none", {"", ""}},
    {A::Update_Ytdlp, "update_ytdlp", {"Update yt-dlp", "yt-dlp 업데이트"}},
    {A::Install_Js_Runtime, "install_js_runtime", {"Install JavaScript runtime", "JavaScript 런타임 설치"}},
    {A::Choose_Cookies, "choose_cookies", {"Choose browser cookies", "브라우저 쿠키 선택"}},
    {A::Install_Ffmpeg, "install_ffmpeg", {"Install FFmpeg", "FFmpeg 설치"}},
    {A::Open_Settings, "open_settings", {"Open settings", "설정 열기"}},
    {A::Open_Log, "open_log", {"Open log", "로그 열기"}},
    {A::Retry, "retry", {"Retry", "다시 시도"}},
};

// Plain substring search that tries each start position in turn and compares lowered characters,
// without making a lowered copy of either string. With the pattern "timed out" (9 characters) and
// the text "Read timed out" (14), the starts 0 to 5 are possible, and the match is found at 5. The
// cost grows with text length times pattern length, which stays small for short patterns.
bool _contains_folded(std::string_view text, std::string_view pattern) {
    // An empty pattern would match at position 0 of any non-empty text, so a blank rule would win
    // over each rule after it; it is refused here. A pattern longer than the text cannot occur in
    // it.
    if (pattern.empty() || pattern.size() > text.size()) return false;
    // The bound is written as a sum because the sizes are unsigned. It also keeps text[i + k] in
    // range below, since k stays under the pattern's length.
    for (size_t i = 0; i + pattern.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < pattern.size() && ascii_lower(text[i + k]) == ascii_lower(pattern[k])) ++k;
        // k reaches the full length only when no character differed; a partial match is dropped
        // and the search starts again one character further on.
        if (k == pattern.size()) return true;
    }
    // The last possible start was tried without a full match.
    return false;
}

// Anything but Korean gives 0, so an unknown language value reads the English text and the index
// can never run past the two slots.
size_t _language_index(App_Language language) { return language == Korean ? 1 : 0; }

}  // namespace

// Hands out a view of the static table, not a copy: the pointer stays valid for the whole run and
// the caller must not free it. The count is worked out from the array itself, so it follows when
// rules are added or removed.
Hint_Rules hint_rules() { return {_rules, sizeof _rules / sizeof _rules[0]}; }

// Rule order decides, not the place in the text: an earlier rule that matches near the end beats a
// later one that matches at the start. For example "Postprocessing: ffprobe and ffmpeg not found"
// gives ffmpeg_missing with Install_Ffmpeg, because "ffmpeg not found" is tried before
// "Postprocessing:". The returned key points into the table and not into text, so the hint may
// outlive the string it was made from.
Hint hint_for(std::string_view text) {
    // A new broad pattern belongs below the narrower ones it could also match; placed above them,
    // it would hide them.
    for (const Hint_Rule& rule : _rules)
        if (_contains_folded(text, rule.pattern)) return {rule.key, rule.action};
    // An empty key and the action None, which found() reports as no hint. An empty text ends here
    // too.
    return {};
}

// Looks the key up row by row, comparing contents, so a key from hint_for or one typed by a caller
// works alike. The result is a string literal: it needs no freeing and does not depend on the
// lifetime of key.
const char* hint_text(std::string_view key, App_Language language) {
    for (const _Text& t : _texts)
        if (t.key == key) return t.text[_language_index(language)];
    // Reached by the empty key of an unmatched hint as well, so a caller may pass Hint::key on
    // without testing found() first. The result is never null.
    return "";
}

// None has a row of its own with empty labels, so it returns from inside the loop like any other
// action.
const char* hint_action_label(Hint_Action action, App_Language language) {
    for (const _Action_Label& a : _actions)
        if (a.action == action) return a.text[_language_index(language)];
    // Only for a value outside the table, such as an integer cast to Hint_Action.
    return "";
}

// Shares the rows of hint_action_label but takes no language, so what is logged does not change
// with the interface's setting.
const char* hint_action_name(Hint_Action action) {
    for (const _Action_Label& a : _actions)
        if (a.action == action) return a.name;
    // The same word as the row for None, so an unknown value cannot be told from None by its name.
    return "none";
}

}  // namespace vantle
