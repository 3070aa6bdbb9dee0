/*
 * Checks that a socket address is turned into an Asio address for IPv4 and IPv6, and into nothing
 * for a null pointer or another family.
 */
#include "platform/ip_address.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/un.h>

namespace tolvane::platform {
namespace {

namespace ip = boost::asio::ip;

TEST(IpAddressOf, ReadsBothFamiliesWithoutScope) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    ::inet_pton(AF_INET, "192.0.2.7", &in.sin_addr);
    EXPECT_EQ(ip_address_of(reinterpret_cast<const sockaddr*>(&in)), ip::make_address("192.0.2.7"));

    sockaddr_in6 in6{};
    in6.sin6_family = AF_INET6;
    // Asio compares scopes too, and the expected address has scope 0, so equality shows that the 3
    // was dropped.
    in6.sin6_scope_id = 3;
    ::inet_pton(AF_INET6, "fe80::1", &in6.sin6_addr);
    EXPECT_EQ(ip_address_of(reinterpret_cast<const sockaddr*>(&in6)), ip::make_address("fe80::1"));
}

TEST(IpAddressOf, GivesNothingForNullOrAnotherFamily) {
    sockaddr_un local{};
    local.sun_family = AF_UNIX;
    EXPECT_EQ(ip_address_of(reinterpret_cast<const sockaddr*>(&local)), std::nullopt);
    EXPECT_EQ(ip_address_of(nullptr), std::nullopt);
}

}  // namespace
}  // namespace tolvane::platform
