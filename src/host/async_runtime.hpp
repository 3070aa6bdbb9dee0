/// The host's multi-thread asynchronous run time, on which the application's tasks run.
#pragma once

#include "runtime/runtime.hpp"

namespace tolvane::host {

/// Created on first use; lives until the process ends.
runtime::Runtime& async_runtime();

}  // namespace tolvane::host
