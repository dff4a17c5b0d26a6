// Desktop notifications on Windows: not shown yet. The toast interfaces are WinRT, which the
// mingw-w64 headers the cross-build uses do not carry; every message counts as dropped, as on a
// desktop without a notification service.
#include "notify.h"

namespace vantle {

struct Notifier {
    Notify_Counts counts;
};

Notifier* notify_start(Notify_Setup) { return new Notifier; }

void notify_send(Notifier* n, Notify_Message) {
    if (n) n->counts.dropped += 1;
}

Notify_Counts notify_counts(Notifier* n) { return n ? n->counts : Notify_Counts{}; }

void notify_stop(Notifier* n) { delete n; }

}  // namespace vantle
