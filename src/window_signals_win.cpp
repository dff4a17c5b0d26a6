// Windows sends no SIGTERM: closing is always the window manager's close, which asks first.
#include "window.h"

namespace vantle {

void window_catch_quit_signals() {}

bool window_quit_signalled() { return false; }

}  // namespace vantle
