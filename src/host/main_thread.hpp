/// Running work on the GTK main thread from any thread.
#pragma once

#include <functional>

namespace tolvane::host {

/// Queues `work` on the default main context; queued work runs in order.
void post_to_main_thread(std::function<void()> work);

}  // namespace tolvane::host
