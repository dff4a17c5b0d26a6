// Typed reads of yt-dlp's JSON metadata (parsed with simdjson): texts only when they are texts,
// integers kept apart from floating-point numbers. Used by the inspection worker.
#pragma once
#include <simdjson.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace vantle {

// The member's text when it exists and is a string (the empty string included), else fallback.
std::string _json_string(simdjson::dom::object obj, std::string_view name, std::string_view fallback = {});
// True when the member exists and is a string.
bool _json_is_string(simdjson::dom::object obj, std::string_view name);
// An integer member as it is; a floating-point member truncated toward zero (clamped to the
// 64-bit range, NaN as 0); 0 when absent or of any other type.
int64_t _json_int(simdjson::dom::object obj, std::string_view name);
// Member "fps" from an integer or a floating-point value; 0 otherwise.
float _json_fps(simdjson::dom::object obj);

// The text with what Python's JSON writer produces and simdjson refuses mended: an integer beyond
// 64 bits becomes null (absent), a lone surrogate escape "\ufffd", a malformed UTF-8 byte inside a
// string U+FFFD. Everything else is copied unchanged.
std::string _json_lenient_copy(std::string_view text);

}  // namespace vantle
