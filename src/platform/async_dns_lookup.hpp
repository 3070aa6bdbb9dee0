/// Name lookups with c-ares driven by an Asio executor. Unlike getaddrinfo, a lookup can be
/// abandoned at any moment, so a caller's time limit holds whatever the name servers do.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ares_channel.hpp"
#include "platform/dns_lookup.hpp"
#include "platform/resolv_conf.hpp"

namespace tolvane::platform {

class AsyncDnsLookup {
  public:
    /// `executor` runs one handler at a time (a strand or a one-thread context); `lookup` and
    /// `cancel` are called on it.
    explicit AsyncDnsLookup(boost::asio::any_io_executor executor);
    ~AsyncDnsLookup();
    AsyncDnsLookup(const AsyncDnsLookup&) = delete;
    AsyncDnsLookup& operator=(const AsyncDnsLookup&) = delete;

    /// The IPv4 and IPv6 addresses of `name`, from the hosts file first (CARES_HOSTS when set),
    /// then from `conf`'s name servers on `name_server_port`. One lookup at a time.
    boost::asio::awaitable<AddressesResult> lookup(ResolvConf conf, std::string name,
                                                   std::uint16_t name_server_port = DNS_PORT);

    /// Ends the lookup in progress, which then fails, and any later one at once.
    void cancel();

  private:
    class Driver;
    std::shared_ptr<Driver> driver_;
};

}  // namespace tolvane::platform
