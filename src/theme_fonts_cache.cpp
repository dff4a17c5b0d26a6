// The atlas cache: a built atlas (its one-channel pixels, the glyph tables of the four role fonts
// and what was loaded) saved beside the program's data, keyed by the font files (paths, face
// numbers, sizes, times), the effective scale, the glyph list and the UI library's version. A
// start-up or scale change that finds a matching file skips reading 40 MB of fonts and
// rasterising eleven thousand glyphs. Any mismatch or damage means a fresh build.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform_win.h"
#include "theme.h"

namespace vantle {

namespace {

// Turns a finished font build into one flat byte string and back, and decides whether a file on
// disk may stand in for a build. A request first makes a text key; its hash names the file, and
// the whole key is stored inside and compared again on reading. The _put functions and the
// _Reader-based _get functions must walk the same fields in the same order, since nothing in the
// file labels them. A failed load leads to a fresh build, which is then saved, and saving trims
// older files. The glyph ranges must be filled before a key is made, because the key hashes them.
constexpr char _magic[8] = {'V', 'N', 'A', 'T', 'L', 'A', 'S', '1'};
// Bumped whenever the build itself changes what it makes (sizes, flags, merge rules).
constexpr int _build_version = 1;
// Limits what a damaged header can ask for: at this bound the pixels take 16384 * 16384 =
// 268435456 bytes, so width times height stays far from overflow in a 64-bit size.
constexpr int _max_side = 16384;
constexpr size_t _kept_files = 3;
// The prefix and suffix both build the name in _cache_path and recognise it in _trim, so a change
// here leaves files under the old pattern out of trimming.
constexpr const char* _file_prefix = "fonts-";
constexpr const char* _file_suffix = ".atlas";

// Multiplication wraps at 64 bits, which is well defined for unsigned values. Empty input returns
// h unchanged.
uint64_t _fnv1a(const void* data, size_t size, uint64_t h = 1469598103934665603ull) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// Appends one part such as "|a.ttf#0:1000:" followed by the write time. A face with no path still
// adds "|#" and its index, so the five faces keep their places and a missing bold cannot read like
// a missing mono.
void _key_face(std::string& key, const Theme_Font_Face& face) {
    key += '|';
    key += face.path;
    key += '#' + std::to_string(face.index);
    if (face.path.empty()) return;
    std::error_code error;
    const std::filesystem::path path(face.path);
    const uintmax_t size = std::filesystem::file_size(path, error);
    // A file that cannot be queried keeps just its path and index in the key. Once it can be read,
    // the size and time join in and the key changes, so the old atlas no longer matches.
    if (error) return;
    const auto time = std::filesystem::last_write_time(path, error);
    if (error) return;
    key += ':' + std::to_string(size) + ':' + std::to_string(time.time_since_epoch().count());
}

// The glyph and character sizes are in the key because glyph records are stored as raw memory;
// another struct size must not match. The scale is rounded to four decimals, so 1.25 gives
// "scale=1.2500" and scales that agree to that precision share a file.
std::string _cache_key(const Theme_Font_Sources& src, float scale) {
    char head[160];
    std::snprintf(head, sizeof head, "build=%d imgui=%d glyph=%zu wchar=%zu scale=%.4f em=%d ranges=%016llx",
                  _build_version, IMGUI_VERSION_NUM, sizeof(ImFontGlyph), sizeof(ImWchar), double(scale),
                  src.match_korean_em ? 1 : 0,
                  (unsigned long long)_fnv1a(theme_glyph_ranges.data(), theme_glyph_ranges.size() * sizeof(ImWchar)));
    std::string key = head;
    for (const Theme_Font_Face* face : {&src.regular, &src.bold, &src.mono, &src.korean, &src.korean_bold})
        _key_face(key, *face);
    return key;
}

// ---- Writing ----

template <class T>
void _put(std::string& out, const T& value) {
    // Copies the value's own memory in the machine's byte order, so T must be trivially copyable
    // and hold no pointers.
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The length goes first, so text may hold any byte: "ab" takes 4 + 2 = 6 bytes.
void _put_text(std::string& out, const std::string& text) {
    _put(out, uint32_t(text.size()));
    out += text;
}

void _put_role(std::string& out, const Theme_Font_Role_Info& role) {
    _put_text(out, role.path);
    _put(out, role.size);
    _put_text(out, role.korean_path);
    _put(out, role.korean_size);
}

void _put_font(std::string& out, const ImFont& font) {
    _put(out, font.FontSize);
    _put(out, font.Ascent);
    _put(out, font.Descent);
    _put(out, font.FallbackChar);
    _put(out, font.EllipsisChar);
    _put(out, font.DotChar);
    // The count must precede the records, as _get_font checks it against the bytes left before it
    // makes room for them.
    _put(out, uint32_t(font.Glyphs.Size));
    out.append(reinterpret_cast<const char*>(font.Glyphs.Data), size_t(font.Glyphs.Size) * sizeof(ImFontGlyph));
}

// ---- Reading: every read is bounds-checked; a short or damaged file reads as a miss ----

struct _Reader {
    // Held by reference, so the string must outlive the reader and stay unchanged while it is in
    // use.
    const std::string& data;
    size_t at = 0;
    bool ok = true;

    bool take(void* out, size_t size) {
        // Since at never passes the end, the subtraction cannot wrap, whereas at + size could.
        // With 10 bytes and at = 8, a 4-byte read fails because 4 > 2. The failure sticks: later
        // reads fail too, so callers can read many fields and test ok once.
        if (!ok || size > data.size() - at) return ok = false;
        std::memcpy(out, data.data() + at, size);
        at += size;
        return true;
    }
    template <class T>
    T get() {
        // Zeroed first, so a failed read yields zero rather than stray memory.
        T value{};
        take(&value, sizeof value);
        return value;
    }
    std::string text() {
        const uint32_t size = get<uint32_t>();
        if (!ok || size > data.size() - at) {
            ok = false;
            return {};
        }
        std::string s = data.substr(at, size);
        at += size;
        return s;
    }
};

void _get_role(_Reader& r, Theme_Font_Role_Info& role) {
    role.path = r.text();
    role.size = r.get<float>();
    role.korean_path = r.text();
    role.korean_size = r.get<float>();
}

ImFont* _get_font(_Reader& r, ImFontAtlas* atlas) {
    ImFont* font = IM_NEW(ImFont)();
    // The atlas takes the font before any field is read, so a failure further down leaves it to be
    // released with the atlas.
    atlas->Fonts.push_back(font);
    font->ContainerAtlas = atlas;
    font->FontSize = r.get<float>();
    font->Ascent = r.get<float>();
    font->Descent = r.get<float>();
    font->FallbackChar = r.get<ImWchar>();
    font->EllipsisChar = r.get<ImWchar>();
    font->DotChar = r.get<ImWchar>();
    const uint32_t count = r.get<uint32_t>();
    // Dividing the bytes left avoids multiplying an untested count. If a glyph took 40 bytes and
    // 100 were left, at most 2 would be accepted. The 0xFFFF limit is there because the lookup
    // table holds 16-bit glyph indices and reserves that value for "no glyph".
    if (!r.ok || count == 0 || count >= 0xFFFF || count > (r.data.size() - r.at) / sizeof(ImFontGlyph)) {
        r.ok = false;
        return nullptr;
    }
    font->Glyphs.resize(int(count));
    r.take(font->Glyphs.Data, size_t(count) * sizeof(ImFontGlyph));
    // BuildLookupTable sizes its tables by the largest code point, so a damaged one must be caught
    // before that call.
    for (const ImFontGlyph& g : font->Glyphs)
        if (g.Codepoint > 0xFFFF) r.ok = false;
    if (!r.ok) return nullptr;
    // The same lookup tables the build makes; the saved glyphs already hold its tab glyph.
    font->BuildLookupTable();
    return font;
}

// The file's bytes when they start with the magic and this key; the atlas is not made yet.
bool _read_saved(const std::string& path, const std::string& key, std::string& data) {
    // On a key or magic mismatch data still holds the bytes that were read, so callers must go by
    // the result and not by whether data is empty.
    if (!platform_read_file(path, data) || data.size() < sizeof _magic) return false;
    if (std::memcmp(data.data(), _magic, sizeof _magic) != 0) return false;
    _Reader r{data, sizeof _magic};
    return r.text() == key && r.ok;
}

bool _load_bytes(const std::string& data, const std::string& key, Theme_Font_Build& b) {
    // Checked again here because theme_font_from_saved passes in bytes that were read earlier,
    // possibly on another thread.
    if (data.size() < sizeof _magic || std::memcmp(data.data(), _magic, sizeof _magic) != 0) return false;
    _Reader r{data, sizeof _magic};
    if (r.text() != key || !r.ok) return false;

    ImFontAtlas* atlas = IM_NEW(ImFontAtlas)();
    // Set before anything below can fail, so the failure path can free the partly filled atlas
    // through b.
    b.atlas = atlas;
    atlas->Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    for (Theme_Font_Role_Info* role : {&b.info.regular, &b.info.bold, &b.info.title, &b.info.mono}) _get_role(r, *role);
    const int width = r.get<int32_t>(), height = r.get<int32_t>();
    atlas->TexUvScale = r.get<ImVec2>();
    atlas->TexUvWhitePixel = r.get<ImVec2>();
    for (ImVec4& uv : atlas->TexUvLines) uv = r.get<ImVec4>();
    const uint32_t font_count = r.get<uint32_t>();
    int32_t role_index[4] = {};
    // Roles refer to fonts by index because several may share one: with three fonts, 0, 1, 1, 2
    // means bold and title use the same font.
    for (int32_t& index : role_index) index = r.get<int32_t>();
    bool ok = r.ok && width > 0 && height > 0 && width <= _max_side && height <= _max_side && font_count >= 1 &&
              font_count <= 4;
    for (uint32_t i = 0; ok && i < font_count; ++i) ok = _get_font(r, atlas) != nullptr;
    for (int32_t index : role_index) ok = ok && index >= 0 && uint32_t(index) < font_count;
    const size_t pixel_bytes = size_t(width) * size_t(height);
    // The pixels must fill the rest exactly, so both a cut-off file and one with extra bytes are
    // refused. With a negative side pixel_bytes is meaningless, but ok is already false by then.
    ok = ok && r.ok && data.size() - r.at == pixel_bytes;
    if (!ok) {
        theme_font_build_free(b);
        return false;
    }
    atlas->TexWidth = width;
    atlas->TexHeight = height;
    // Allocated with ImGui's own allocator because the atlas later frees this buffer with it.
    atlas->TexPixelsAlpha8 = static_cast<unsigned char*>(IM_ALLOC(pixel_bytes));
    std::memcpy(atlas->TexPixelsAlpha8, data.data() + r.at, pixel_bytes);
    atlas->TexReady = true;
    b.regular = atlas->Fonts[role_index[0]];
    b.bold = atlas->Fonts[role_index[1]];
    b.title = atlas->Fonts[role_index[2]];
    b.mono = atlas->Fonts[role_index[3]];
    b.info.tex_width = width;
    b.info.tex_height = height;
    for (ImFont* font : atlas->Fonts) b.info.glyph_count += font->Glyphs.Size;
    return true;
}

int32_t _font_index(const ImFontAtlas* atlas, const ImFont* font) {
    for (int i = 0; i < atlas->Fonts.Size; ++i)
        if (atlas->Fonts[i] == font) return i;
    return -1;
}

// Keeps the newest few cache files (one per scale used lately); the rest are deleted.
void _trim(const std::string& dir) {
    std::vector<std::pair<std::filesystem::file_time_type, std::string>> files;
    for (const std::string& name : platform_list_dir(dir)) {
        // The suffix must end the name, so the temporary files of _save, which carry ".tmp" and
        // digits after it, are neither counted nor deleted here.
        if (name.rfind(_file_prefix, 0) != 0 || name.size() < std::strlen(_file_suffix) ||
            name.compare(name.size() - std::strlen(_file_suffix), std::string::npos, _file_suffix) != 0)
            continue;
        const std::string path = platform_join(dir, name);
        std::error_code error;
        const auto time = std::filesystem::last_write_time(std::filesystem::path(path), error);
        if (!error) files.emplace_back(time, path);
    }
    if (files.size() <= _kept_files) return;
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // With five files sorted newest first, indexes 3 and 4 go.
    for (size_t i = _kept_files; i < files.size(); ++i) platform_delete_file(files[i].second);
}

// Returns quietly on every failure: the caller already has its atlas, and the next start merely
// builds again.
void _save(const std::string& dir, const std::string& path, const std::string& key, const Theme_Font_Build& b) {
    const ImFontAtlas* atlas = b.atlas;
    if (!atlas || !atlas->TexPixelsAlpha8 || atlas->Fonts.Size < 1 || atlas->Fonts.Size > 4) return;
    const int32_t roles[4] = {_font_index(atlas, b.regular), _font_index(atlas, b.bold), _font_index(atlas, b.title),
                              _font_index(atlas, b.mono)};
    // A role whose font is not in this atlas cannot be written as an index, so nothing is saved.
    for (int32_t index : roles)
        if (index < 0) return;
    std::string out(_magic, sizeof _magic);
    _put_text(out, key);
    for (const Theme_Font_Role_Info* role : {&b.info.regular, &b.info.bold, &b.info.title, &b.info.mono})
        _put_role(out, *role);
    _put(out, int32_t(atlas->TexWidth));
    _put(out, int32_t(atlas->TexHeight));
    _put(out, atlas->TexUvScale);
    _put(out, atlas->TexUvWhitePixel);
    for (const ImVec4& uv : atlas->TexUvLines) _put(out, uv);
    _put(out, uint32_t(atlas->Fonts.Size));
    for (int32_t index : roles) _put(out, index);
    for (const ImFont* font : atlas->Fonts) _put_font(out, *font);
    out.append(reinterpret_cast<const char*>(atlas->TexPixelsAlpha8), size_t(atlas->TexWidth) * size_t(atlas->TexHeight));
    if (!platform_create_dirs(dir)) return;
    // A file of its own first, then renamed over: a reader never sees half a file, and two
    // programs saving at once each rename a whole one.
    const std::string temp = path + ".tmp" + std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id())) +
                             std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    if (!platform_write_file(temp, out) || !platform_rename_replace(temp, path)) {
        platform_delete_file(temp);
        return;
    }
    _trim(dir);
}

// Two keys with the same hash would share a name, but the full key inside the file turns that into
// a miss, and the next save replaces the file.
std::string _cache_path(const std::string& cache_dir, const std::string& key) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%016llx%s", _file_prefix, (unsigned long long)_fnv1a(key.data(), key.size()),
                  _file_suffix);
    return platform_join(cache_dir, name);
}

}  // namespace

Theme_Font_Build theme_font_build(float scale, const std::string& cache_dir) {
    // Must come before _cache_key; with the ranges still empty the key would carry a different
    // hash and miss the saved file.
    _ensure_korean_glyph_ranges();
    const Theme_Font_Sources src = theme_find_font_sources();
    if (cache_dir.empty()) return _theme_font_build_fresh(scale, src);
    const std::string key = _cache_key(src, scale);
    const std::string path = _cache_path(cache_dir, key);
    Theme_Font_Build b;
    std::string data;
    if (_read_saved(path, key, data) && _load_bytes(data, key, b)) {
        b.scale = scale;
        b.from_cache = true;
        return b;
    }
    b = _theme_font_build_fresh(scale, src);
    _save(cache_dir, path, key, b);
    return b;
}

// Does the disk half only and makes no atlas; theme_font_from_saved does the rest from out. The
// scale and key are filled in even when no matching file is found.
bool theme_font_read_saved(float scale, const std::string& cache_dir, Theme_Font_Saved& out) {
    if (cache_dir.empty()) return false;
    _ensure_korean_glyph_ranges();
    out.scale = scale;
    out.key = _cache_key(theme_find_font_sources(), scale);
    return _read_saved(_cache_path(cache_dir, out.key), out.key, out.data);
}

Theme_Font_Build theme_font_from_saved(const Theme_Font_Saved& saved) {
    Theme_Font_Build b;
    // Returns a new empty build, so no half-read role data reaches the caller, who can tell
    // failure by the missing atlas.
    if (!_load_bytes(saved.data, saved.key, b)) return Theme_Font_Build{};
    b.scale = saved.scale;
    b.from_cache = true;
    return b;
}

}  // namespace vantle
