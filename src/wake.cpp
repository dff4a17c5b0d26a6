// The wake hook: a pending-kinds word and the UI's handler.
#include "wake.h"

#include <atomic>

namespace vantle {

namespace {

std::atomic<uint32_t> _pending{0};
std::atomic<void (*)()> _handler{nullptr};

void _post(uint32_t kind) {
    const uint32_t before = _pending.fetch_or(kind, std::memory_order_acq_rel);
    if ((before & kind) == kind) return;  // already pending: the loop will see it
    void (*handler)() = _handler.load(std::memory_order_acquire);
    if (handler) handler();
}

}  // namespace

void wake_post() { _post(Wake_Change); }

void wake_post_progress() { _post(Wake_Progress); }

void wake_set_handler(void (*handler)()) { _handler.store(handler, std::memory_order_release); }

uint32_t wake_take() { return _pending.exchange(0, std::memory_order_acq_rel); }

}  // namespace vantle
