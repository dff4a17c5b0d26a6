// What POSIX process starts share (process_posix.cpp, opener_posix.cpp).
#pragma once
#include <spawn.h>

namespace vantle {

// Signal state a started program expects: nothing blocked, and the signals we ignore or handle
// back to their defaults (ignored signals survive exec). Adds the flags that say so to `flags`.
void process_set_child_signals(posix_spawnattr_t& attr, short& flags);

}  // namespace vantle
