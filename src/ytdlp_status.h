// The status enumerations of the download model, shared with the string tables' labels.
#pragma once
#include <cstdint>

namespace vantle {

enum class Item_Status : int64_t {
    Queued = 0,
    Downloading = 1,
    Merging = 2,
    Completed = 3,
    Failed = 4,
    Cancelled = 5,
};

enum class Staging_State : int64_t { Idle = 0, Inspecting = 1, Ready = 2, Failed = 3 };

}  // namespace vantle
