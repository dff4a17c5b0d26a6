// The fields of a progress record and the numbers in them. A record is read in one pass: the plain
// decimals records carry ("1024", "6959760.0", "2045953.9515495668") are read where they stand,
// each giving the very value from_chars would; any other field text goes the general way.
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "ytdlp.h"

namespace vantle {

namespace {

// Exact powers of ten: a mantissa below 2^53 divided by one of these is correctly rounded, so
// the quotient is the very double from_chars gives for the same digits.
constexpr double _pow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr uint64_t _exact_mantissa_max = uint64_t(1) << 53;

// 10^0 ... 10^27, each exact in a 64-bit significand (10^k = 2^k * 5^k, and 5^27 < 2^64).
constexpr auto _pow10_x87 = [] {
    std::array<long double, 28> p{};
    p[0] = 1.0L;
    for (size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10.0L;
    return p;
}();

// yt-dlp prints NA for a missing value; None and N/A appear too.
bool _is_missing_word(std::string_view s) { return s == "NA" || s == "None" || s == "N/A"; }

// Accepts one leading '+', which from_chars does not.
std::string_view _drop_plus(std::string_view s) {
    if (s.size() > 1 && s.front() == '+' && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
    return s;
}

// The plain form: a '-' or not, one to 19 digits, at most one point, nothing else.
struct _Decimal {
    uint64_t mantissa = 0;  // every digit, the point left out
    uint64_t whole = 0;     // the digits before the point
    int digits = 0;
    int fraction = -1;     // digits after the point; -1 without a point
    char after_point = 0;  // the first digit after the point, 0 when there is none
    bool negative = false;
};

bool _is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// Digits from p on into m; returns where they end. More than 19 digits are refused afterwards, so
// the sum may wrap in that case without harm.
[[gnu::always_inline]] inline const char* _take_digits(const char* p, const char* end, uint64_t& m) {
    for (; p != end && _is_digit(*p); ++p) m = m * 10 + uint64_t(*p - '0');
    return p;
}

// A plain decimal from p on: where it ends, or null when none starts there.
[[gnu::always_inline]] inline const char* _scan_decimal(const char* p, const char* end, _Decimal& d) {
    d.negative = p != end && *p == '-';
    if (d.negative) ++p;
    const char* const first = p;
    uint64_t m = 0;
    p = _take_digits(p, end, m);
    if (p == first) return nullptr;
    d.digits = int(p - first);
    d.whole = m;
    if (p != end && *p == '.') {
        const char* const fraction = ++p;
        p = _take_digits(p, end, m);
        d.fraction = int(p - fraction);
        d.after_point = d.fraction > 0 ? *fraction : 0;
        d.digits += d.fraction;
    }
    if (d.digits > 19) return nullptr;
    d.mantissa = m;
    return p;
}

bool _is_decimal(std::string_view s, _Decimal& d) {
    // An empty text may have no data at all, which must not read as the end of a decimal.
    const char* const at = _scan_decimal(s.data(), s.data() + s.size(), d);
    return at != nullptr && at == s.data() + s.size();
}

// mantissa / 10^fraction rounded once to a double, as from_chars rounds it; false when that
// cannot be had cheaply here.
bool _decimal_value(const _Decimal& d, double& out) {
    const int k = d.fraction > 0 ? d.fraction : 0;
    if (d.mantissa <= _exact_mantissa_max && k <= 22) {
        const double v = double(d.mantissa) / _pow10[k];
        out = d.negative ? -v : v;
        return true;
    }
    // Longer mantissas (yt-dlp prints speeds with 17 digits): the quotient in the x87 format, whose
    // 64-bit significand holds both operands exactly, then rounded to a double. That second
    // rounding differs from rounding once only when the first one ended exactly half-way between
    // two doubles (the 11 bits it drops read 10000000000); those go to from_chars.
    if constexpr (std::numeric_limits<long double>::digits == 64 && std::endian::native == std::endian::little) {
        if (d.mantissa >= (uint64_t(1) << 63) || k > 27) return false;
        const long double q = static_cast<long double>(static_cast<int64_t>(d.mantissa)) / _pow10_x87[k];
        uint64_t significand = 0;
        std::memcpy(&significand, &q, sizeof significand);  // x87: the low 8 bytes are the significand
        if ((significand & 0x7FF) == 0x400) return false;
        const double v = static_cast<double>(q);
        out = d.negative ? -v : v;
        return true;
    }
    return false;
}

// An integer field given as a plain decimal: its whole part, which is what truncating the
// rounded double gives unless the rounding carries into the next integer. With the whole part
// below 2^50 and the fraction under .9 it cannot (half a unit in the last place is at most 1/16).
[[gnu::always_inline]] inline bool _decimal_whole(const _Decimal& d, int64_t& out) {
    if (d.fraction < 0) {
        if (d.digits > 18) return false;  // 19 digits may not fit; from_chars decides
    } else if (d.whole >= (uint64_t(1) << 50) || d.after_point == '9') {
        return false;
    }
    out = d.negative ? -int64_t(d.whole) : int64_t(d.whole);
    return true;
}

Float_Field _parse_finite(std::string_view s) {
    s = _drop_plus(s);
    double v = 0.0;
    _Decimal d;
    if (_is_decimal(s, d) && _decimal_value(d, v)) return {v, true};
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size() || !std::isfinite(v)) return {};
    return {v, true};
}

// ---- One pass over a record ----

struct _Cursor {
    const char* p;
    const char* end;
};

// The field at the cursor up to the next '|' (the rest when there is none); the cursor moves past it.
std::string_view _next_text(_Cursor& c) {
    const char* const start = c.p;
    c.p = std::find(c.p, c.end, '|');
    const std::string_view field(start, size_t(c.p - start));
    if (c.p != c.end) ++c.p;
    return field;
}

// The field at the cursor when it is a plain decimal and nothing else; the cursor moves past it.
// Such a text needs no trimming, so it reads the same here as through the field parsers.
[[gnu::always_inline]] inline bool _next_decimal(_Cursor& c, _Decimal& d, std::string_view& text) {
    const char* const at = _scan_decimal(c.p, c.end, d);
    if (!at || (at != c.end && *at != '|')) return false;
    text = std::string_view(c.p, size_t(at - c.p));
    c.p = at == c.end ? at : at + 1;
    return true;
}

// A field that is not a plain decimal: most often NA, which needs no parser to be missing.
std::string_view _next_other(_Cursor& c, bool& missing) {
    const std::string_view text = _next_text(c);
    missing = text == "NA";
    return text;
}

Int_Field _next_int(_Cursor& c, std::string_view& text) {
    _Decimal d;
    int64_t v = 0;
    if (_next_decimal(c, d, text)) return _decimal_whole(d, v) ? Int_Field{v, true} : _parse_int_field(text);
    bool missing = false;
    text = _next_other(c, missing);
    return missing ? Int_Field{} : _parse_int_field(text);
}

Float_Field _next_float(_Cursor& c, std::string_view& text) {
    _Decimal d;
    double v = 0;
    if (_next_decimal(c, d, text)) return _decimal_value(d, v) ? Float_Field{v, true} : _parse_float_field(text);
    bool missing = false;
    text = _next_other(c, missing);
    return missing ? Float_Field{} : _parse_float_field(text);
}

}  // namespace

Progress_Fields _read_progress_record(std::string_view rest) {
    Progress_Fields r;
    _Cursor c{rest.data(), rest.data() + rest.size()};
    std::string_view unused;
    r.percent_text = _next_text(c);
    r.downloaded = _next_int(c, r.downloaded_text);
    r.total = _next_int(c, unused);
    r.estimate = _next_int(c, unused);
    r.speed = _next_float(c, unused);
    r.eta = _next_int(c, unused);
    r.status = _next_text(c);
    r.frag_index = _next_int(c, unused);
    r.frag_count = _next_int(c, unused);
    r.vcodec = _next_text(c);
    r.acodec = _next_text(c);
    // The file name is last, so any '|' inside it stays in this final field.
    r.name = std::string_view(c.p, size_t(c.end - c.p));
    return r;
}

Float_Field _percent_field(std::string_view text) {
    std::string_view pct = _ytdlp_trim(text);
    if (pct.ends_with('%')) pct.remove_suffix(1);
    // Space before the '%' is trimmed by the field parser.
    while (!pct.empty() && (pct.front() == '~' || pct.front() == ' ')) pct.remove_prefix(1);
    return _parse_float_field(pct);
}

bool _is_missing_value(std::string_view text) { return _is_missing_word(_ytdlp_trim(text)); }

Int_Field _parse_int_field(std::string_view text) {
    std::string_view s = _ytdlp_trim(text);
    _Decimal d;
    int64_t v = 0;
    if (_is_decimal(s, d) && _decimal_whole(d, v)) return {v, true};
    if (s.empty() || _is_missing_word(s)) return {};
    std::string_view digits = _drop_plus(s);
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (ec == std::errc() && ptr == digits.data() + digits.size()) return {v, true};
    const Float_Field f = _parse_finite(s);
    // Beyond the 64-bit range a truncation has no value; treat it as unreadable.
    if (!f.ok || !(std::fabs(f.value) < 9.2e18)) return {};
    return {static_cast<int64_t>(std::trunc(f.value)), true};
}

Float_Field _parse_float_field(std::string_view text) {
    std::string_view s = _ytdlp_trim(text);
    if (s.empty() || _is_missing_word(s)) return {};
    return _parse_finite(s);
}

}  // namespace vantle
