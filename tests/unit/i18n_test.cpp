// The string table: every cell present and well formed, Korean formats taking the same arguments as
// English, the fixed Korean wording, and the enumeration label lookups with their fallbacks.
#include "i18n.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "engine.h"
#include "text.h"

namespace vantle {
namespace {

// The per-cell tests loop over this list, so a language added to App_Language stays untested here
// until it is listed too.
const App_Language kLanguages[] = {English, Korean};

// Turns a loop index into a key without a range check; the loops pass 0 to Str_Key_Count - 1.
Str_Key key_at(int i) { return static_cast<Str_Key>(i); }

// Returns a copy as std::string, so comparisons look at characters. The tests that care about null
// or about the address of a text call i18n_text directly instead.
std::string en(Str_Key k) { return i18n_text(English, k); }
std::string ko(Str_Key k) { return i18n_text(Korean, k); }

// The printf conversions of a text in order, "%%" included, e.g. {"%d", "%%", "%.2f"}.
// An unfinished conversion at the end is reported as "%<end>" so it cannot pass unnoticed.
std::vector<std::string> placeholders(const std::string& text) {
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Ordinary characters are skipped. A percent sign before a space still counts as a start,
        // because a space is a printf flag: "5% off" gives "% o", which the allowed set further
        // down rejects.
        if (text[i] != '%') continue;
        // j passes flags, then width and precision, then length modifiers, in the order printf
        // expects them, and stops on the conversion letter. For "%.2f" at i = 0 it goes from 1 to
        // 3, and the substring takes 3 - 0 + 1 = 4 characters.
        size_t j = i + 1;
        while (j < text.size() && std::string("-+ #0").find(text[j]) != std::string::npos) ++j;
        while (j < text.size() && (isdigit(static_cast<unsigned char>(text[j])) || text[j] == '.')) ++j;
        while (j < text.size() && std::string("hljztL").find(text[j]) != std::string::npos) ++j;
        // The text ended before a conversion letter, as in "100%", where i is 3 and j is already
        // 4. Nothing is left to scan, so the loop ends here.
        if (j >= text.size()) {
            out.push_back("%<end>");
            break;
        }
        out.push_back(text.substr(i, j - i + 1));
        // Resumes after the conversion letter. For "%%" this steps over the second sign, which
        // would otherwise start a conversion of its own.
        i = j;
    }
    return out;
}

// Walks the text one code point at a time, using the byte count utf8_decode returns. Zero means
// the bytes at i do not decode, and it must end the walk at once, since adding zero to i would
// loop forever. Empty text passes, so emptiness needs its own check.
bool valid_utf8(const std::string& s) {
    uint32_t cp = 0;
    for (size_t i = 0, n = 0; i < s.size(); i += n)
        if ((n = utf8_decode(s, i, cp)) == 0) return false;
    return true;
}

// Looks for one precomposed syllable, U+AC00 to U+D7A3, such as U+D55C, the first letter of the
// Korean name for the language. Single jamo letters lie outside that range and do not count. Text
// that breaks off in malformed bytes before a syllable is found gives false.
bool has_hangul_syllable(const std::string& s) {
    uint32_t cp = 0;
    for (size_t i = 0, n = 0; i < s.size(); i += n) {
        if ((n = utf8_decode(s, i, cp)) == 0) return false;
        if (cp >= 0xAC00 && cp <= 0xD7A3) return true;
    }
    return false;
}

// Pins sample keys to their numbers along the enumeration. A key inserted in the middle shifts the
// ones after it: one new key between Btn_Cancel and Status_Queued would make the latter 106 and
// fail from there on.
TEST(I18nTable, KeyNumbersAreStable) {
    EXPECT_EQ(Pill_Ytdlp_Probing, 0);
    EXPECT_EQ(Btn_Cancel, 15);
    EXPECT_EQ(Status_Queued, 105);
    EXPECT_EQ(Modal_Settings_Title, 135);
    EXPECT_EQ(Preset_Label_1080p, 206);
    EXPECT_EQ(Lang_Korean, 242);
    EXPECT_EQ(Notice_No_Folder_Chooser, 243);
    EXPECT_EQ(Notice_No_File_Chooser, 254);
    EXPECT_EQ(Filter_Completed_Short_Fmt, 255);
    EXPECT_EQ(Notice_Template_Ignored, 257);
    EXPECT_EQ(Pill_Deno_Probing, 258);
}

// The texts name the programs as the system does: "yt-dlp" and the file manager on Linux,
// "yt-dlp.exe" and Explorer on Windows.
TEST(I18nTable, PlatformWordsOnThisSystem) {
    // The platform is read at run time from the engine's file name rather than from a compiler
    // macro, so both branches below are compiled on either system.
    const bool windows = _engine_sources().ytdlp_file == "yt-dlp.exe";
    // Counts of cells over both languages. Each comparison adds 0 or 1; a text holding both the
    // English and the Korean word adds 2 to explorer, which does no harm because only zero or more
    // than zero matters.
    int exe = 0, explorer = 0;
    for (int i = 0; i < Str_Key_Count; ++i) {
        for (App_Language lang : kLanguages) {
            const std::string text = i18n_text(lang, key_at(i));
            exe += text.find(".exe") != std::string::npos;
            explorer += text.find("Explorer") != std::string::npos;
            explorer += text.find("\xED\x83\x90\xEC\x83\x89\xEA\xB8\xB0") != std::string::npos;  // "탐색기"
        }
    }
    if (windows) {
        EXPECT_GT(exe, 0);
        EXPECT_GT(explorer, 0);
        EXPECT_EQ(en(Tip_Ffmpeg_Missing),
                  "ffmpeg.exe not found (needed for 1080p/4K merging & MP3/Opus). Click to install.");
        EXPECT_EQ(en(Tip_Open_Folder), "Open download folder in Explorer");
    } else {
        // Zero is strict: a single Windows word left in one cell of either language fails here,
        // while the Windows branch only asks that such words appear at all.
        EXPECT_EQ(exe, 0);
        EXPECT_EQ(explorer, 0);
        EXPECT_EQ(en(Tip_Ffmpeg_Missing), "ffmpeg not found (needed for 1080p/4K merging & MP3/Opus). Click to install.");
        EXPECT_EQ(en(Tip_Open_Folder), "Open download folder in the file manager");
    }
    // These numbers are checked on both systems: the platform changes the words in a cell, not the
    // keys. With keys starting at 0, a count of 358 makes 357 the last valid index, and adding a
    // key means raising this number.
    EXPECT_EQ(Err_Template_Unsafe, 313);
    EXPECT_EQ(Clip_Past_End_Fmt, 320);
    EXPECT_EQ(Str_Key_Count, 358);
}

TEST(I18nTable, EveryCellIsNonEmptyValidUtf8WithoutIdSuffix) {
    for (int i = 0; i < Str_Key_Count; ++i) {
        for (App_Language lang : kLanguages) {
            // Names the cell in a failure message; without it a failed check among 358 x 2 = 716
            // cells would not tell which one is wrong.
            SCOPED_TRACE("key " + std::to_string(i) + " lang " + std::to_string(lang));
            const char* text = i18n_text(lang, key_at(i));
            // Must come before the std::string below, which cannot be built from a null pointer.
            // ASSERT leaves the whole test, so cells after a null one are not looked at in that
            // run.
            ASSERT_NE(text, nullptr);
            std::string s = text;
            EXPECT_FALSE(s.empty());
            EXPECT_TRUE(valid_utf8(s));
            // Neither "##" nor a carriage return may appear in a cell. A line feed is allowed,
            // since the ready tooltips are made of three lines.
            EXPECT_EQ(s.find("##"), std::string::npos);
            EXPECT_EQ(s.find('\r'), std::string::npos);
        }
    }
}

// A caller passes the same arguments whichever language is set, and printf takes them by position.
// A translation that swapped a %s and a %d would read an argument as the wrong type, so the order
// must match as well as the set.
TEST(I18nTable, KoreanHasTheEnglishPlaceholdersInOrder) {
    // Conversions outside this list fail even when both languages agree on them, among them "%ld",
    // "%5d" and the "%<end>" marker. Only the English list is checked against it, because the
    // equality check already ties the Korean list to it.
    const std::set<std::string> allowed = {"%s", "%d", "%.1f", "%.2f", "%%"};
    for (int i = 0; i < Str_Key_Count; ++i) {
        SCOPED_TRACE("key " + std::to_string(i) + ": " + en(key_at(i)));
        std::vector<std::string> english = placeholders(en(key_at(i)));
        EXPECT_EQ(placeholders(ko(key_at(i))), english);
        for (const std::string& p : english) EXPECT_TRUE(allowed.count(p)) << p;
    }
}

// Tests the helper itself. A parser that found nothing would return two equal empty lists for each
// key and let the comparison above pass without checking a thing.
TEST(I18nTable, PlaceholderParserSeesEveryConversion) {
    EXPECT_EQ(placeholders("Workers: %d   |   Scale: %d%%"), (std::vector<std::string>{"%d", "%d", "%%"}));
    EXPECT_EQ(placeholders("Live: %s | Peak: %.2f MB/s (%d samples)"),
              (std::vector<std::string>{"%s", "%.2f", "%d"}));
    EXPECT_EQ(placeholders("100%"), (std::vector<std::string>{"%<end>"}));
    EXPECT_TRUE(placeholders("no formats").empty());
}

TEST(I18nTable, EnglishTextsAsStored) {
    struct Case { Str_Key key; const char* text; };
    // The escapes are UTF-8 bytes; \xE2\x80\x94 is a long dash. A hex escape takes in as many hex
    // digits as follow it, so the space after \x94 is needed: the "c" of "click" would otherwise
    // be read as part of the number.
    const Case cases[] = {
        {Pill_Ytdlp_Probing, "yt-dlp Probing..."},
        {Tip_Ytdlp_Ready_Fmt, "yt-dlp Ready (%s)\n%s\nClick to manage engines"},
        {Notice_Queued_Need_Engine, "Queued \xE2\x80\x94 click 'Install Engines' above to start downloading."},
        {Staging_Summary_Fmt, "Target: %s  |  Save to %s"},
        {Empty_Hints, "Ctrl+V  Paste URL    |    Enter  Inspect    |    Ctrl+Enter  Quick Add"},
        {Set_Ui_Scale_Fmt, "UI Scale  (Monitor DPI: %d%%, Effective: %d%%):"},
        {Eng_Pill_Ready_Ver_Fmt, "Ready  v%s"},
        {Status_Ready_Idle, "Ready  |  Paste a video or playlist URL above"},
        {Status_Workers_Scale_Fmt, "Workers: %d   |   Scale: %d%%"},
        {Spark_Tip_Live_Fmt, "Live: %s | Peak: %.2f MB/s (%d samples)"},
        {Preset_Hint_1080p_MP4, "H.264/MP4 <= 1080p + AAC"},
        {Preset_Hint_4K_Max, "Best Video + Audio -> MP4"},
        {Cookie_None, "None"},
        {Lang_Korean, "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 (Korean)"},
        {Notice_No_Folder_Chooser, "No folder chooser found: type the folder in Settings"},
    };
    // en() yields a std::string, so this compares characters, including the double spaces around
    // the separators. The key number in the message points to the failing row.
    for (const Case& c : cases) EXPECT_EQ(en(c.key), c.text) << "key " << c.key;
}

TEST(I18nTable, FixedKoreanTexts) {
    struct Case { Str_Key key; const char* text; };
    // Unlike the English table, these rows hold Korean characters directly, so the comparison
    // depends on the compiler reading this source as UTF-8 and keeping it so in the literals.
    const Case cases[] = {
        {Tip_Ytdlp_Ready_Fmt, "yt-dlp 준비됨 (%s)\n%s\n클릭하여 엔진 관리"},
        {Tip_Ffmpeg_Ready_Fmt, "FFmpeg 준비됨 (%s)\n%s\n클릭하여 엔진 관리"},
        {Tip_Settings, "Vantle 설정 열기"},
        {Badge_Playlist_Fmt, "재생목록 (%d)"},
        {Staging_Playlist_Count_Fmt, "재생목록 %d개 영상"},
        {Staging_Formats_Count_Fmt, "%d개 포맷"},
        {Views_B_Fmt, "조회수 %.1fB"},
        {Views_M_Fmt, "조회수 %.1fM"},
        {Views_K_Fmt, "조회수 %.1fK"},
        {Views_Exact_Fmt, "조회수 %d"},
        {Playlist_Selected_Fmt, "재생목록 항목 (%d / %d 선택됨)"},
        {Staging_Summary_Fmt, "대상: %s  |  저장: %s"},
        {Staging_Custom_Fmt_Desc_Fmt, "포맷 %s (%s %s)"},
        {Btn_Add_Selected_Fmt, "선택 %d개 추가"},
        {Notice_Added_Count_Fmt, "대기열에 %d개 항목 추가됨"},
        {Notice_Queued_Need_Engine, "대기열에 추가됨 — 다운로드하려면 상단의 '엔진 설치'를 클릭하세요."},
        {Filter_All_Fmt, "전체 (%d)"},
        {Filter_Active_Fmt, "진행 중 (%d)"},
        {Filter_Completed_Fmt, "완료 (%d)"},
        {Filter_Failed_Fmt, "실패 (%d)"},
        {Queue_Merging_Fmt, "FFmpeg로 스트림 병합 중...  |  %s  |  %s"},
        {Queue_Waiting_Fmt, "대기 중  |  %s  |  %s"},
        {Queue_Cancelled_Fmt, "취소됨  |  %s"},
        {Console_Lines_Fmt, "%d줄"},
        {Modal_Settings_Sub, "저장 경로, 동시 다운로드, 브라우저 쿠키, 언어, UI 배율 및 yt-dlp / FFmpeg를 설정합니다."},
        {Set_Language, "언어 (Language):"},
        {Set_Ui_Scale_Fmt, "UI 배율  (모니터 DPI: %d%%, 적용 배율: %d%%):"},
        {Slider_Concurrent_Fmt, "동시 %d개 다운로드"},
        {Eng_Error_Prefix_Fmt, "오류: %s"},
        {Eng_Pill_Ready_Ver_Fmt, "준비됨  v%s"},
        {Eng_Target_Folder_Fmt, "설치 대상 폴더: %s"},
        {Log_Output_Fmt, "출력 파일: %s"},
        {Status_Active_Fmt, "%d 진행"},
        {Status_Merging_Fmt, "%d 병합"},
        {Status_Queued_Fmt, "%d 대기"},
        {Status_Done_Fmt, "%d 완료"},
        {Status_Failed_Fmt, "%d 실패"},
        {Status_Workers_Scale_Fmt, "작업: %d   |   배율: %d%%"},
        {Spark_Peak_Fmt, "최고 %.1f MB/s"},
        {Spark_Tip_Live_Fmt, "실시간: %s | 최고: %.2f MB/s (%d개 샘플)"},
        {Preset_Hint_Custom, "아래 포맷 표에서 스트림 선택"},
        {Lang_English, "English"},
        {Lang_Korean, "한국어 (Korean)"},
        {Notice_No_Folder_Chooser, "폴더 선택 창을 찾을 수 없습니다. 설정에서 폴더를 입력하세요."},
    };
    for (const Case& c : cases) EXPECT_EQ(ko(c.key), c.text) << "key " << c.key;
}

// The complete list of keys whose Korean text equals the English one: names, numbers and formats
// that are not translated. The next test enforces it in both directions, so translating one of
// these rows, or leaving a new one untranslated, means editing this list.
const Str_Key kSameInBothLanguages[] = {
    Col_ID, Col_FPS, Eng_Ffmpeg_Name, Preset_Pill_1080p, Preset_Pill_MP3, Preset_Badge_1080p_MP4,
    Preset_Badge_720p, Preset_Badge_MP3, Preset_Badge_Opus, Preset_Hint_1080p_MP4, Cookie_Chrome,
    Cookie_Edge, Cookie_Firefox, Cookie_Brave, Cookie_Chromium, Cookie_Opera, Cookie_Safari, Cookie_Vivaldi,
    Cookie_Whale, Lang_English, Lang_Korean,
};

TEST(I18nTable, OnlyTheSharedRowsRepeatTheEnglishText) {
    // The keys convert to int on the way into the set, so the loop index can be looked up
    // directly.
    std::set<int> same(std::begin(kSameInBothLanguages), std::end(kSameInBothLanguages));
    for (int i = 0; i < Str_Key_Count; ++i) {
        SCOPED_TRACE("key " + std::to_string(i) + ": " + en(key_at(i)));
        if (same.count(i)) {
            EXPECT_EQ(ko(key_at(i)), en(key_at(i)));
        } else {
            // Being different is not enough: a Korean cell with merely another English wording
            // passes this line and fails the next, which wants at least one Korean syllable.
            EXPECT_NE(ko(key_at(i)), en(key_at(i)));
            EXPECT_TRUE(has_hangul_syllable(ko(key_at(i))));
        }
    }
}

// If the English text contains one of these names, the Korean text for that key must contain it in
// the same spelling and case. The hint "Best Video + Audio -> MP4", for instance, obliges its
// translation to keep "MP4". The check is for presence only, not for position or number of uses.
TEST(I18nTable, ToolAndFormatNamesStayInLatinLetters) {
    const char* names[] = {"yt-dlp", "FFmpeg", "FFprobe", "MP4", "MP3", "Opus", "AAC", "H.264", "Vantle"};
    for (int i = 0; i < Str_Key_Count; ++i) {
        for (const char* name : names) {
            if (en(key_at(i)).find(name) == std::string::npos) continue;
            EXPECT_NE(ko(key_at(i)).find(name), std::string::npos) << "key " << i << " lost " << name;
        }
    }
}

// Puts single quotes around a text: Cancel becomes 'Cancel'. The constructor's first argument is a
// count, so out starts as one quote, and append returns out itself, which is why push_back can
// follow it.
std::string quoted(const std::string& text) {
    std::string out(1, '\'');
    out.append(text).push_back('\'');
    return out;
}

// The notice tells the user which button to click, so renaming the button in one language without
// its notice fails here. Searching with the quotes demands the whole label: a button called just
// "Install" would not match 'Install Engines'.
TEST(I18nTable, QueuedNoticeQuotesTheInstallButton) {
    EXPECT_NE(ko(Notice_Queued_Need_Engine).find(quoted(ko(Btn_Install_Engines))), std::string::npos);
    EXPECT_NE(en(Notice_Queued_Need_Engine).find(quoted(en(Btn_Install_Engines))), std::string::npos);
}

// Tries the values directly outside the key range, and languages other than the two known ones.
// The answer is an empty string rather than null, so such a result can still be printed or
// measured like other text.
TEST(I18nTable, TextsOutsideTheEnumerationsAreEmpty) {
    EXPECT_STREQ(i18n_text(English, Str_Key_Count), "");
    EXPECT_STREQ(i18n_text(English, static_cast<Str_Key>(-1)), "");
    EXPECT_STREQ(i18n_text(static_cast<App_Language>(2), Btn_Cancel), "");
    EXPECT_STREQ(i18n_text(static_cast<App_Language>(-1), Btn_Cancel), "");
}

TEST(I18nTable, LookedUpTextsAreStableStorage) {
    // On two const char* values EXPECT_EQ compares addresses, not characters, so two lookups of
    // one cell must hand out the same storage. The table of lookups further down compares pointers
    // in the same way.
    EXPECT_EQ(i18n_text(Korean, Btn_Close), i18n_text(Korean, Btn_Close));
}

// Each language is looked up while the other one is in use: its name stays in its own script, so a
// user can find it whatever language the interface shows.
TEST(I18nTable, LanguageNamesDoNotFollowTheInterfaceLanguage) {
    EXPECT_STREQ(i18n_text(Korean, Lang_English), "English");
    EXPECT_STREQ(i18n_text(English, Lang_Korean), "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 (Korean)");
}

TEST(I18nTable, ScaleFormatKeepsSpacesAndPercentSigns) {
    // Korean syllables take three bytes each in UTF-8, so the buffer has to be sized by bytes and
    // not by visible characters; the longer of the two results still fits easily.
    char buf[128];
    // 150 fills the first %d and 125 the second, and each "%%" prints as one percent sign. The
    // expected text also holds the two spaces before the bracket.
    std::snprintf(buf, sizeof(buf), i18n_text(English, Set_Ui_Scale_Fmt), 150, 125);
    EXPECT_STREQ(buf, "UI Scale  (Monitor DPI: 150%, Effective: 125%):");
    std::snprintf(buf, sizeof(buf), i18n_text(Korean, Set_Ui_Scale_Fmt), 150, 125);
    EXPECT_STREQ(buf, "UI 배율  (모니터 DPI: 150%, 적용 배율: 125%):");
}

TEST(I18nTable, ReadyTooltipHasThreeLines) {
    char buf[256];
    // Both arguments are %s, so the placeholder test cannot notice version and path changing
    // places in a translation. Comparing the finished text does: version in brackets first, then
    // the path on its own line.
    std::snprintf(buf, sizeof(buf), i18n_text(English, Tip_Ytdlp_Ready_Fmt), "2023.03.04", "/usr/bin/yt-dlp");
    EXPECT_STREQ(buf, "yt-dlp Ready (2023.03.04)\n/usr/bin/yt-dlp\nClick to manage engines");
    std::snprintf(buf, sizeof(buf), i18n_text(Korean, Tip_Ffmpeg_Ready_Fmt), "5.1", "/usr/bin/ffmpeg");
    EXPECT_STREQ(buf, "FFmpeg 준비됨 (5.1)\n/usr/bin/ffmpeg\n클릭하여 엔진 관리");
}

// Each row: what a lookup returns for one enumeration value, as the key it must land on.
struct Lookup_Case {
    const char* name;
    // One pointer type for lookups that differ in their enumeration and in whether they take a
    // flag. The small wrappers below adapt them to it.
    const char* (*lookup)(App_Language, int, bool);
    // A plain int, so that a row can also hold a value that is no enumerator, such as -1 or 42.
    int value;
    // Passed on only by the badge and hint wrappers; the others ignore it, and their rows leave it
    // false.
    bool flag;
    // The key rather than a text, so one row serves both languages.
    Str_Key expected;
};

// The wrappers cast the row's int to the enumeration the lookup expects. The cast checks nothing,
// which is what lets an unknown value reach the fallback under test.
const char* label(App_Language l, int v, bool) { return preset_label_text(l, static_cast<Quality_Preset>(v)); }
const char* pill(App_Language l, int v, bool) { return preset_pill_text(l, static_cast<Quality_Preset>(v)); }
const char* badge(App_Language l, int v, bool f) { return preset_badge_text(l, static_cast<Quality_Preset>(v), f); }
const char* hint(App_Language l, int v, bool f) { return preset_hint_text(l, static_cast<Quality_Preset>(v), f); }
const char* cookie(App_Language l, int v, bool) { return cookie_browser_text(l, static_cast<Cookie_Browser>(v)); }
const char* lang_name(App_Language l, int v, bool) { return language_name_text(l, static_cast<App_Language>(v)); }
const char* status(App_Language l, int v, bool) { return item_status_text(l, static_cast<Item_Status>(v)); }

// Unknown values fall back to a default: 1080p for label, pill and badge, no browser for cookies,
// English for languages, queued for states. The flag changes badge and hint for the 1080p, 4K and
// 720p presets only; MP3, Opus and custom give the same key with it on or off. Hints have no
// fallback key, so unknown presets for them are tested separately.
const Lookup_Case kLookups[] = {
    {"label 1080p", label, Best_1080p_MP4, false, Preset_Label_1080p},
    {"label 4K", label, Best_4K_Max, false, Preset_Label_4K},
    {"label 720p", label, Compact_720p, false, Preset_Label_720p},
    {"label MP3", label, Audio_MP3_320, false, Preset_Label_MP3},
    {"label Opus", label, Audio_Opus, false, Preset_Label_Opus},
    {"label custom", label, Custom_Format, false, Preset_Label_Custom},
    {"label unknown", label, 6, false, Preset_Label_1080p},
    {"label negative", label, -1, false, Preset_Label_1080p},
    {"pill 1080p", pill, Best_1080p_MP4, false, Preset_Pill_1080p},
    {"pill 4K", pill, Best_4K_Max, false, Preset_Pill_4K},
    {"pill 720p", pill, Compact_720p, false, Preset_Pill_720p},
    {"pill MP3", pill, Audio_MP3_320, false, Preset_Pill_MP3},
    {"pill Opus", pill, Audio_Opus, false, Preset_Pill_Opus},
    {"pill custom", pill, Custom_Format, false, Preset_Pill_Custom},
    {"pill unknown", pill, 42, false, Preset_Pill_1080p},
    {"badge 1080p", badge, Best_1080p_MP4, false, Preset_Badge_1080p_MP4},
    {"badge 1080p src", badge, Best_1080p_MP4, true, Preset_Badge_1080p_Src},
    {"badge 4K", badge, Best_4K_Max, false, Preset_Badge_4K_Max},
    {"badge 4K src", badge, Best_4K_Max, true, Preset_Badge_4K_Src},
    {"badge 720p", badge, Compact_720p, false, Preset_Badge_720p},
    {"badge 720p src", badge, Compact_720p, true, Preset_Badge_720p_Src},
    {"badge MP3", badge, Audio_MP3_320, false, Preset_Badge_MP3},
    {"badge MP3 src", badge, Audio_MP3_320, true, Preset_Badge_MP3},
    {"badge Opus", badge, Audio_Opus, false, Preset_Badge_Opus},
    {"badge Opus src", badge, Audio_Opus, true, Preset_Badge_Opus},
    {"badge custom", badge, Custom_Format, false, Preset_Badge_Custom},
    {"badge custom src", badge, Custom_Format, true, Preset_Badge_Custom},
    {"badge unknown", badge, 9, false, Preset_Badge_1080p_MP4},
    {"badge unknown src", badge, 9, true, Preset_Badge_1080p_MP4},
    {"hint 1080p", hint, Best_1080p_MP4, false, Preset_Hint_1080p_MP4},
    {"hint 1080p src", hint, Best_1080p_MP4, true, Preset_Hint_1080p_Src},
    {"hint 4K", hint, Best_4K_Max, false, Preset_Hint_4K_Max},
    {"hint 4K src", hint, Best_4K_Max, true, Preset_Hint_4K_Src},
    {"hint 720p", hint, Compact_720p, false, Preset_Hint_720p_MP4},
    {"hint 720p src", hint, Compact_720p, true, Preset_Hint_720p_Src},
    {"hint MP3", hint, Audio_MP3_320, false, Preset_Hint_MP3},
    {"hint MP3 src", hint, Audio_MP3_320, true, Preset_Hint_MP3},
    {"hint Opus", hint, Audio_Opus, false, Preset_Hint_Opus},
    {"hint Opus src", hint, Audio_Opus, true, Preset_Hint_Opus},
    {"hint custom", hint, Custom_Format, false, Preset_Hint_Custom},
    {"hint custom src", hint, Custom_Format, true, Preset_Hint_Custom},
    {"cookie none", cookie, 0, false, Cookie_None},
    {"cookie Chrome", cookie, 1, false, Cookie_Chrome},
    {"cookie Edge", cookie, 2, false, Cookie_Edge},
    {"cookie Firefox", cookie, 3, false, Cookie_Firefox},
    {"cookie Brave", cookie, 4, false, Cookie_Brave},
    {"cookie Chromium", cookie, 5, false, Cookie_Chromium},
    {"cookie Whale", cookie, 9, false, Cookie_Whale},
    {"cookie unknown", cookie, 10, false, Cookie_None},
    {"cookie negative", cookie, -3, false, Cookie_None},
    {"language English", lang_name, English, false, Lang_English},
    {"language Korean", lang_name, Korean, false, Lang_Korean},
    {"language unknown", lang_name, 7, false, Lang_English},
    {"status queued", status, 0, false, Status_Queued},
    {"status downloading", status, 1, false, Status_Downloading},
    {"status merging", status, 2, false, Status_Merging},
    {"status completed", status, 3, false, Status_Completed},
    {"status failed", status, 4, false, Status_Failed},
    {"status cancelled", status, 5, false, Status_Cancelled},
    {"status unknown", status, 6, false, Status_Queued},
    {"status negative", status, -1, false, Status_Queued},
};

TEST(I18nLookups, MapEnumerationsOntoKeys) {
    for (const Lookup_Case& c : kLookups) {
        for (App_Language lang : kLanguages) {
            // Rows are run once per language, so a failure has to name both the row and the
            // language.
            SCOPED_TRACE(std::string(c.name) + (lang == Korean ? " (Korean)" : " (English)"));
            const char* text = c.lookup(lang, c.value, c.flag);
            // The same stored text, not merely equal characters: lookups hand out table cells.
            EXPECT_EQ(text, i18n_text(lang, c.expected));
        }
    }
}

// Hints differ from labels, pills and badges, which fall back to 1080p: an unknown preset gets no
// hint, with the flag on or off. That empty text matches no table cell, as cells must not be
// empty, so it could not be written as a row of kLookups.
TEST(I18nLookups, HintOfAnUnknownPresetIsEmpty) {
    for (App_Language lang : kLanguages) {
        EXPECT_STREQ(preset_hint_text(lang, static_cast<Quality_Preset>(6), false), "");
        EXPECT_STREQ(preset_hint_text(lang, static_cast<Quality_Preset>(-1), true), "");
    }
}

// Checks a few results against the words themselves, where the table above only compares with
// keys. It also uses the enumerator Cancelled by name, which the table writes as 5.
TEST(I18nLookups, SpotChecks) {
    EXPECT_STREQ(preset_badge_text(English, Best_4K_Max, true), "4K Src");
    EXPECT_STREQ(preset_badge_text(English, Audio_MP3_320, true), preset_badge_text(English, Audio_MP3_320, false));
    EXPECT_STREQ(item_status_text(Korean, Item_Status::Cancelled), "취소됨");
    EXPECT_STREQ(language_name_text(Korean, English), "English");
}

}  // namespace
}  // namespace vantle
