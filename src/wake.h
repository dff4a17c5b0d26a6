// Waking the UI loop from any thread. The loop sleeps until something it shows changes; workers
// post here when they change what is shown, and the UI installs the handler that turns a post into
// an event its loop wakes for (the core never includes the UI's headers).
#pragma once
#include <cstdint>

namespace vantle {

// What a post says changed. A loop may draw a Wake_Change at once and pace Wake_Progress.
enum Wake_Kind : uint32_t {
    Wake_Change = 1,    // a visible state change: a status, a finished inspection, a picture
    Wake_Progress = 2,  // progress figures or streamed output lines only
};

// Any thread. Records a visible change and wakes the loop. Posts coalesce: the handler runs only
// when a kind not yet pending is added, so a stream of progress lines costs one wake per frame.
void wake_post();
void wake_post_progress();

// UI thread, before the first worker starts. The handler must be callable from any thread and must
// not block (the UI's pushes an event). Null removes it.
void wake_set_handler(void (*handler)());

// UI thread. The kinds posted since the last call (a Wake_Kind bit set), cleared.
uint32_t wake_take();

}  // namespace vantle
