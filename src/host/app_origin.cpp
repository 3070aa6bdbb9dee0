/*
 * Accepts an address only when the origin ends there or is followed by '/', '?' or '#', so a
 * longer host name that merely begins the same way is refused.
 */
#include "host/app_origin.hpp"

#include "assets/resolve_asset.hpp"

namespace tolvane::host {

bool is_app_local(std::string_view uri) {
    if (!uri.starts_with(assets::APP_LOCAL_ORIGIN))
        return false;
    uri.remove_prefix(assets::APP_LOCAL_ORIGIN.size());
    return uri.empty() || uri.front() == '/' || uri.front() == '?' || uri.front() == '#';
}

}  // namespace tolvane::host
