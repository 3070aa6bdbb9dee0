/// The report's network section: interfaces, gateways, Wi-Fi, DNS settings and connectivity.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "collectors/report.hpp"

namespace tolvane::collectors {

/// Runs `collect_network_async` to completion on the calling collector thread.
NetworkInfo collect_network();

/// Reads interfaces, gateways, Wi-Fi and DNS settings one after another, then awaits the
/// connectivity checks.
boost::asio::awaitable<NetworkInfo> collect_network_async();

}  // namespace tolvane::collectors
