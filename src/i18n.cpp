// Label lookups: the program's enumerations mapped onto string-table keys, each with the fallback
// the interface shows for a value it does not know.
#include "i18n.h"

namespace vantle {

// The switch has no default label, here and in the lookups below, so a compiler that warns about
// unhandled enumerators can point out a new preset. The fallback stands after the switch for
// values that match no case.
const char* preset_label_text(App_Language lang, Quality_Preset preset) {
    switch (preset) {
        case Best_1080p_MP4: return i18n_text(lang, Preset_Label_1080p);
        case Best_4K_Max: return i18n_text(lang, Preset_Label_4K);
        case Compact_720p: return i18n_text(lang, Preset_Label_720p);
        case Audio_MP3_320: return i18n_text(lang, Preset_Label_MP3);
        case Audio_Opus: return i18n_text(lang, Preset_Label_Opus);
        case Custom_Format: return i18n_text(lang, Preset_Label_Custom);
    }
    // An unknown preset is labelled as 1080p, and the pill and badge lookups fall back to 1080p
    // too, so the three agree with each other.
    return i18n_text(lang, Preset_Label_1080p);
}

// Same mapping as preset_label_text but onto the Preset_Pill keys; a new preset needs a case in
// both.
const char* preset_pill_text(App_Language lang, Quality_Preset preset) {
    switch (preset) {
        case Best_1080p_MP4: return i18n_text(lang, Preset_Pill_1080p);
        case Best_4K_Max: return i18n_text(lang, Preset_Pill_4K);
        case Compact_720p: return i18n_text(lang, Preset_Pill_720p);
        case Audio_MP3_320: return i18n_text(lang, Preset_Pill_MP3);
        case Audio_Opus: return i18n_text(lang, Preset_Pill_Opus);
        case Custom_Format: return i18n_text(lang, Preset_Pill_Custom);
    }
    return i18n_text(lang, Preset_Pill_1080p);
}

// match_source picks between two wordings for the three video presets only. The audio and custom
// presets have a single badge, so the flag has no effect on them: Audio_Opus gives
// Preset_Badge_Opus either way.
const char* preset_badge_text(App_Language lang, Quality_Preset preset, bool match_source) {
    switch (preset) {
        case Best_1080p_MP4:
            return i18n_text(lang, match_source ? Preset_Badge_1080p_Src : Preset_Badge_1080p_MP4);
        case Best_4K_Max: return i18n_text(lang, match_source ? Preset_Badge_4K_Src : Preset_Badge_4K_Max);
        case Compact_720p: return i18n_text(lang, match_source ? Preset_Badge_720p_Src : Preset_Badge_720p);
        case Audio_MP3_320: return i18n_text(lang, Preset_Badge_MP3);
        case Audio_Opus: return i18n_text(lang, Preset_Badge_Opus);
        case Custom_Format: return i18n_text(lang, Preset_Badge_Custom);
    }
    // The flag is not consulted here: an unknown preset gets the MP4 badge even when match_source
    // is true.
    return i18n_text(lang, Preset_Badge_1080p_MP4);
}

// Uses match_source for the same three presets as preset_badge_text, so a badge and its hint
// describe the same variant when both are given the same flag.
const char* preset_hint_text(App_Language lang, Quality_Preset preset, bool match_source) {
    switch (preset) {
        case Best_1080p_MP4:
            return i18n_text(lang, match_source ? Preset_Hint_1080p_Src : Preset_Hint_1080p_MP4);
        case Best_4K_Max: return i18n_text(lang, match_source ? Preset_Hint_4K_Src : Preset_Hint_4K_Max);
        case Compact_720p: return i18n_text(lang, match_source ? Preset_Hint_720p_Src : Preset_Hint_720p_MP4);
        case Audio_MP3_320: return i18n_text(lang, Preset_Hint_MP3);
        case Audio_Opus: return i18n_text(lang, Preset_Hint_Opus);
        case Custom_Format: return i18n_text(lang, Preset_Hint_Custom);
    }
    // Unlike the other preset lookups, an unknown value gets no text here instead of the 1080p
    // wording.
    return "";
}

// Covers the choice of no browser as well, which has its own text and is not an empty string.
const char* cookie_browser_text(App_Language lang, Cookie_Browser browser) {
    switch (browser) {
        case Cookie_Browser::None: return i18n_text(lang, Cookie_None);
        case Cookie_Browser::Chrome: return i18n_text(lang, Cookie_Chrome);
        case Cookie_Browser::Edge: return i18n_text(lang, Cookie_Edge);
        case Cookie_Browser::Firefox: return i18n_text(lang, Cookie_Firefox);
        case Cookie_Browser::Brave: return i18n_text(lang, Cookie_Brave);
        case Cookie_Browser::Chromium: return i18n_text(lang, Cookie_Chromium);
        case Cookie_Browser::Opera: return i18n_text(lang, Cookie_Opera);
        case Cookie_Browser::Safari: return i18n_text(lang, Cookie_Safari);
        case Cookie_Browser::Vivaldi: return i18n_text(lang, Cookie_Vivaldi);
        case Cookie_Browser::Whale: return i18n_text(lang, Cookie_Whale);
    }
    // An unknown value reads as no browser chosen, so it is never shown under the name of a
    // particular browser.
    return i18n_text(lang, Cookie_None);
}

// The two parameters differ: lang is the language to write in, language is the one being named.
// With lang English and language Korean, the Lang_Korean entry is looked up for English.
const char* language_name_text(App_Language lang, App_Language language) {
    // An unknown language is named as English, the language the settings reader falls back to.
    return i18n_text(lang, language == Korean ? Lang_Korean : Lang_English);
}

// Only names the state; the reason for a failure is not part of this text.
const char* item_status_text(App_Language lang, Item_Status status) {
    switch (status) {
        case Item_Status::Queued: return i18n_text(lang, Status_Queued);
        case Item_Status::Downloading: return i18n_text(lang, Status_Downloading);
        case Item_Status::Merging: return i18n_text(lang, Status_Merging);
        case Item_Status::Completed: return i18n_text(lang, Status_Completed);
        case Item_Status::Failed: return i18n_text(lang, Status_Failed);
        case Item_Status::Cancelled: return i18n_text(lang, Status_Cancelled);
    }
    // An unknown status is shown as queued, so it is not presented as finished or failed.
    return i18n_text(lang, Status_Queued);
}

}  // namespace vantle
