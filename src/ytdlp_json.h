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

}  // namespace vantle
