#include "host/async_runtime.hpp"

namespace tolvane::host {

runtime::Runtime& async_runtime() {
    // Never destroyed: its tasks may run until the process ends, which joins nothing.
    static auto* const runtime = new runtime::Runtime();
    return *runtime;
}

}  // namespace tolvane::host
