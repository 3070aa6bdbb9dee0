/// Whether an address belongs to the app-local origin, the only origin the bridge serves.
#pragma once

#include <string_view>

namespace tolvane::host {

/// "tolvane://localhost" itself or any path, query or fragment under it.
bool is_app_local(std::string_view uri);

}  // namespace tolvane::host
