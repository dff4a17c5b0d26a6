// The settings modal's "Network & More" tab (network, cookies, subtitles, compatibility, extra
// arguments), the checks its fields pass on Save, and the file-name preview the
// Downloads tab shows under the template field.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app.h"
#include "libs/imgui/imgui_layer.h"
#include "theme.h"
#include "ui_modals.h"
#include "ui_panel_text.h"
#include "ui_widgets.h"
#include "ytdlp_options.h"

namespace vantle {

namespace {

void _label(const char* text, const ImVec4& color = theme_col_text) { ui_text_colored(color, text); }

// Draws a label with an input under it as wide as the space left. The text is edited in place in
// the caller's buffer, so size must be the buffer's full size.
void _field(const char* label, const char* id, char* buffer, size_t size, float s, bool mono = false) {
    _label(label);
    // Centres the text in a 30 px high frame: a 16 px font gives (30 - 16) / 2 = 7 above and
    // below. A font too large for that still keeps 2.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                        ImVec2(10.0f * s, std::max((30.0f * s - ImGui::GetFontSize()) * 0.5f, 2.0f * s)));
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    if (mono) ImGui::PushFont(theme_font_mono);
    imgui_input_text(id, buffer, size);
    if (mono) ImGui::PopFont();
    ImGui::PopStyleVar();
}

// Two fields side by side, each half the row.
void _field_pair(const char* label_a, const char* id_a, char* a, size_t a_size, const char* label_b, const char* id_b,
                 char* b, size_t b_size, float s) {
    const float gap = 12.0f * s;
    // With 712 available each half gets (712 - 12) / 2 = 350.
    const float w = (ImGui::GetContentRegionAvail().x - gap) * 0.5f;
    ImGui::BeginGroup();
    ImGui::PushItemWidth(w);
    // _field takes all the width it finds, so each one is put in a child of half the row. The
    // child has an ID scope of its own, which is why it can share the input's id.
    ImGui::BeginChild(id_a, ImVec2(w, 58.0f * s), false, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground);
    _field(label_a, id_a, a, a_size, s);
    ImGui::EndChild();
    ImGui::SameLine(0.0f, gap);
    ImGui::BeginChild(id_b, ImVec2(w, 58.0f * s), false, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground);
    _field(label_b, id_b, b, b_size, s);
    ImGui::EndChild();
    ImGui::PopItemWidth();
    ImGui::EndGroup();
}

// Changes *value at once. The callers below pass fields of config.options, so a tick reaches the
// config without going through _settings_options_store, unlike the text fields.
bool _checkbox(App& app, Str_Key key, const char* id, bool* value) {
    char label[192];
    // The id begins with "##", so ImGui uses it for identity without displaying it.
    std::snprintf(label, sizeof label, "%s%s", i18n_text(app.config.language, key), id);
    ui_push_check_colors();
    const bool changed = imgui_checkbox(label, value);
    // The 4 must match the number of colours ui_push_check_colors pushes.
    ImGui::PopStyleColor(4);
    return changed;
}

// strnlen limits the read to the buffer, and surrounding blanks are removed, so a field of just
// spaces counts as empty.
std::string _text(const char* buffer, size_t size) { return std::string(_ytdlp_trim(std::string_view(buffer, strnlen(buffer, size)))); }

// Takes the size from the array itself, so a caller cannot pass a wrong one. It works for real
// arrays, not for pointers.
template <size_t N>
std::string _text(const char (&buffer)[N]) {
    return _text(buffer, N);
}

void _refuse(App& app, const std::string& message) { app_set_notice(app, message, Notice_Kind::Error); }

struct _Preview_Fields {
    std::string title, id, channel, ext, upload_date, duration;
};

// Starts from sample values and replaces them with the staged video when one is ready and is not a
// playlist, so the preview shows a real name where it can.
_Preview_Fields _preview_fields(App& app) {
    _Preview_Fields f{"Sample Video Title", "aBcD3fGh1jK", "Sample Channel", "mp4", "20240101", "212"};
    Quality_Preset preset = app.config.default_preset;
    {
        // Staging is shared with the downloader, so its strings are copied under the lock and used
        // after it is released.
        std::lock_guard<std::mutex> hold(app.downloader.lock);
        const Staging& st = app.downloader.staging;
        if (st.state == Staging_State::Ready && !st.is_playlist) {
            // Title and id keep their samples when the staged ones are empty. Channel and date are
            // taken even when empty, and the template's fallback then shows.
            if (!st.title.empty()) f.title = st.title;
            if (!st.video_id.empty()) f.id = st.video_id;
            f.channel = st.channel;
            f.upload_date = st.upload_date;
            f.duration = std::to_string(st.duration);
            preset = st.preset;
        }
    }
    // The audio presets change the file's ending. preset is the staged video's choice if there was
    // one, else the default; other presets keep "mp4".
    if (preset == Audio_MP3_320) f.ext = "mp3";
    if (preset == Audio_Opus) f.ext = "opus";
    return f;
}

// One field of "%(...)s": alternatives after ',', a default after '|'; traversal, formatting and
// arithmetic suffixes are ignored (the preview names the field, it does not evaluate it).
std::string _preview_field(const _Preview_Fields& f, std::string_view field_spec) {
    // yt-dlp's own placeholder for a field without a value.
    std::string_view fallback = "NA";
    const size_t bar = field_spec.find('|');
    if (bar != std::string_view::npos) {
        // The default is taken before field_spec is shortened, as the next line drops everything
        // from the bar on. "channel,title|Unknown" leaves "channel,title" to try and "Unknown" as
        // the last resort.
        fallback = field_spec.substr(bar + 1);
        field_spec = field_spec.substr(0, bar);
    }
    while (!field_spec.empty()) {
        const size_t comma = field_spec.find(',');
        std::string_view name = field_spec.substr(0, comma);
        // Cuts the name at the first suffix sign, so "upload_date>%Y" becomes "upload_date".
        // Without such a sign the whole name remains.
        name = name.substr(0, name.find_first_of(">&.+-:"));
        const std::string* value = name == "title" || name == "fulltitle"       ? &f.title
                                   : name == "id" || name == "display_id"        ? &f.id
                                   : name == "uploader" || name == "channel"     ? &f.channel
                                   : name == "ext"                               ? &f.ext
                                   : name == "upload_date"                       ? &f.upload_date
                                   : name == "duration"                          ? &f.duration
                                                                                 : nullptr;
        // An empty value is treated like an unknown name: the next alternative gets its turn.
        if (value && !value->empty()) return *value;
        // Must be tested before the prefix is removed. npos + 1 wraps to 0, which would remove
        // nothing and repeat the loop forever.
        if (comma == std::string_view::npos) break;
        field_spec.remove_prefix(comma + 1);
    }
    return std::string(fallback);
}

// Field values may not add folders: yt-dlp replaces their separators, and so does the preview.
std::string _without_separators(std::string value) {
    // "AC/DC" becomes "AC_DC". Separators written in the template itself are not passed through
    // here and still make folders.
    for (char& c : value)
        if (c == '/' || c == '\\') c = '_';
    return value;
}

}  // namespace

// Walks the template once, copying plain text and replacing each "%(...)" field.
// "%(title)s.%(ext)s" with the sample values gives "Sample Video Title.mp4".
std::string _settings_template_preview(App& app, std::string_view tpl) {
    if (tpl.empty()) tpl = ytdlp_default_output_template;
    const _Preview_Fields fields = _preview_fields(app);
    std::string out;
    size_t i = 0;
    while (i < tpl.size()) {
        // Ordinary characters, and a percent sign at the very end with nothing after it, are
        // copied as they are.
        if (tpl[i] != '%' || i + 1 >= tpl.size()) {
            out.push_back(tpl[i++]);
        } else if (tpl[i + 1] == '%') {
            out.push_back('%');
            i += 2;
        } else if (tpl[i + 1] == '(') {
            const size_t close = tpl.find(')', i + 2);
            if (close == std::string_view::npos) {
                // A field whose bracket is still open while the user types is shown as written,
                // and the walk ends there.
                out.append(tpl.substr(i));
                break;
            }
            // For "%(id)s" at i = 0 the bracket closes at 4, so the part taken is 4 - 0 - 2 = 2
            // characters, "id".
            out += _without_separators(_preview_field(fields, tpl.substr(i + 2, close - i - 2)));
            // Flags, width and precision, then the one conversion letter.
            i = close + 1;
            while (i < tpl.size() && std::strchr("#0-+ 123456789.", tpl[i])) ++i;
            // Steps over the conversion letter. In "%(id).5s" the loop passes ".5" and this passes
            // "s"; the value is shown in full, since the precision is not applied.
            if (i < tpl.size()) ++i;
        } else {
            // A percent sign before any other character is copied alone, and that character is
            // handled in the next round.
            out.push_back(tpl[i++]);
        }
    }
    return out;
}

void _render_template_preview(App& app) {
    const std::string tpl = _text(app.settings_output_template);
    // The check comes first, so a refused template shows the error in place of a file name it will
    // not produce.
    if (!config_template_is_safe(tpl)) {
        _label(i18n_text(app.config.language, Err_Template_Unsafe), theme_col_error);
        return;
    }
    char line[1024];
    std::snprintf(line, sizeof line, i18n_text(app.config.language, Set_Tpl_Preview_Fmt),
                  _settings_template_preview(app, tpl).c_str());
    Ui_Font_Scope mono(theme_font_mono);
    _label(ui_truncate_text_to_width(line, ImGui::GetContentRegionAvail().x).c_str(), theme_col_text_disabled);
}

// Fills the edit buffers from the config; it has to run before the tab is shown, as the text
// fields draw from these buffers. The checkboxes are absent because they work on the config
// directly.
void _settings_options_load(App& app) {
    Settings_Option_Fields& f = app.settings_options;
    const Download_Options& o = app.config.options;
    _copy_to_buffer(f.rate_limit, o.rate_limit);
    _copy_to_buffer(f.proxy, o.proxy);
    _copy_to_buffer(f.sleep_requests, o.sleep_requests);
    _copy_to_buffer(f.sleep_interval, o.sleep_interval);
    _copy_to_buffer(f.retries, o.retries);
    _copy_to_buffer(f.cookie_profile, o.cookie_profile);
    _copy_to_buffer(f.cookies_file, o.cookies_file);
    _copy_to_buffer(f.sub_langs, o.sub_langs);
    _copy_to_buffer(f.extra_args, o.extra_args);
}

// Checks first and writes last: any refusal shows a notice and returns false before one text
// option has changed, so a failed Save cannot leave half of the fields applied.
bool _settings_options_store(App& app) {
    const App_Language lang = app.config.language;
    const Settings_Option_Fields& f = app.settings_options;
    // The checked values are kept in locals, so what is stored below is exactly the trimmed text
    // that passed.
    const std::string rate = _text(f.rate_limit), sleep_req = _text(f.sleep_requests),
                      sleep_int = _text(f.sleep_interval), retries = _text(f.retries), extra = _text(f.extra_args);
    if (!ytdlp_rate_limit_is_valid(rate)) {
        _refuse(app, i18n_text(lang, Err_Rate_Limit));
        return false;
    }
    if (!ytdlp_seconds_is_valid(sleep_req) || !ytdlp_seconds_is_valid(sleep_int)) {
        _refuse(app, i18n_text(lang, Err_Seconds));
        return false;
    }
    if (!ytdlp_retries_is_valid(retries)) {
        _refuse(app, i18n_text(lang, Err_Retries));
        return false;
    }
    std::vector<std::string> words;
    std::string error;
    char message[1024];
    // The words serve the checks here; an unclosed quote or similar is reported with the
    // splitter's own message.
    if (!ytdlp_split_args(extra, words, error)) {
        std::snprintf(message, sizeof message, i18n_text(lang, Err_Extra_Args_Split_Fmt), error.c_str());
        _refuse(app, message);
        return false;
    }
    // Works on the split words, so it has to come after a successful split.
    const std::vector<std::string> refused = ytdlp_refused_args(words);
    if (!refused.empty()) {
        std::string names;
        // The separator is added before each name but the first, so two names read "a, b" with no
        // comma left over.
        for (const std::string& r : refused) names += (names.empty() ? "" : ", ") + r;
        std::snprintf(message, sizeof message, i18n_text(lang, Err_Extra_Args_Refused_Fmt), names.c_str());
        _refuse(app, message);
        return false;
    }
    Download_Options& o = app.config.options;
    o.rate_limit = rate;
    o.proxy = _text(f.proxy);
    o.sleep_requests = sleep_req;
    o.sleep_interval = sleep_int;
    o.retries = retries;
    o.cookie_profile = _text(f.cookie_profile);
    o.cookies_file = _text(f.cookies_file);
    o.sub_langs = _text(f.sub_langs);
    // Stored as the text the user typed, not as the split words, so the field shows it unchanged
    // when loaded again.
    o.extra_args = extra;
    return true;
}

// Draws the tab. Text fields edit the buffers of settings_options and reach the config through
// _settings_options_store; the checkboxes are bound to config.options itself.
void _render_settings_advanced(App& app, float s) {
    const App_Language lang = app.config.language;
    Settings_Option_Fields& f = app.settings_options;
    _label(i18n_text(lang, Set_Network_Header), theme_col_text_muted);
    _field_pair(i18n_text(lang, Set_Rate_Limit), "##SetRateLimit", f.rate_limit, sizeof f.rate_limit,
                i18n_text(lang, Set_Retries), "##SetRetries", f.retries, sizeof f.retries, s);
    _field(i18n_text(lang, Set_Proxy), "##SetProxy", f.proxy, sizeof f.proxy, s, true);
    _field_pair(i18n_text(lang, Set_Sleep_Requests), "##SetSleepRequests", f.sleep_requests, sizeof f.sleep_requests,
                i18n_text(lang, Set_Sleep_Interval), "##SetSleepInterval", f.sleep_interval, sizeof f.sleep_interval, s);
    _checkbox(app, Chk_Force_Ipv4, "##SetForceIpv4", &app.config.options.force_ipv4);
    ImGui::Separator();
    _field_pair(i18n_text(lang, Set_Cookie_Profile), "##SetCookieProfile", f.cookie_profile, sizeof f.cookie_profile,
                i18n_text(lang, Set_Cookies_File), "##SetCookiesFile", f.cookies_file, sizeof f.cookies_file, s);
    ImGui::Separator();
    _label(i18n_text(lang, Set_Subtitles_Header), theme_col_text_muted);
    char subs[256];
    // A default Download_Options is passed on purpose: the label tells which languages apply for
    // this interface language when nothing is set, not what the field holds now.
    std::snprintf(subs, sizeof subs, i18n_text(lang, Set_Sub_Langs_Fmt),
                  _subtitle_langs(Download_Options(), lang).c_str());
    _field(subs, "##SetSubLangs", f.sub_langs, sizeof f.sub_langs, s, true);
    _checkbox(app, Chk_Auto_Subs, "##SetAutoSubs", &app.config.options.auto_subs);
    ImGui::Separator();
    _checkbox(app, Chk_Most_Compatible, "##SetMostCompatible", &app.config.options.most_compatible);
    // Refers to the checkbox just drawn, so nothing may be drawn between them. The "%s" keeps a
    // percent sign in the translation from being read as a format.
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", i18n_text(lang, Tip_Most_Compatible));
    _field(i18n_text(lang, Set_Extra_Args), "##SetExtraArgs", f.extra_args, sizeof f.extra_args, s, true);
}

}  // namespace vantle
