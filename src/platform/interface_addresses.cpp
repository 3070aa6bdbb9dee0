/*
 * Turns the flat getifaddrs list, which has a record for each interface and address, into one
 * entry per interface name. Packet records supply the hardware address and IP records append to
 * the address list, in whatever order they come. Thus a link record, an IPv4 and an IPv6 record
 * for "eth0" give one entry with two addresses.
 */
#include "platform/interface_addresses.hpp"

#include <fmt/format.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/ip_address.hpp"
#include "text/utf8.hpp"

namespace tolvane::platform {
namespace {

std::string hardware_address_text(const sockaddr_ll& link) {
    std::array<unsigned char, 6> bytes{};
    // A link without a six-byte address (loopback, tunnels) reads as all zeros.
    if (link.sll_halen == bytes.size())
        std::memcpy(bytes.data(), link.sll_addr, bytes.size());
    return fmt::format("{:02x}:{:02x}:{:02x}:{:02x}:{:02x}:{:02x}", bytes[0], bytes[1], bytes[2],
                       bytes[3], bytes[4], bytes[5]);
}

// Finds the entry by name or appends a new one, so entries keep the order of first appearance. The
// reference holds only until the next call, because an append may move the vector's elements.
InterfaceEntry& entry_for(std::vector<InterfaceEntry>& entries, std::string_view name) {
    const auto found = std::ranges::find(entries, name, &InterfaceEntry::name);
    if (found != entries.end())
        return *found;
    return entries.emplace_back(InterfaceEntry{.name = std::string(name)});
}

}  // namespace

std::expected<std::vector<InterfaceEntry>, std::string> list_interface_addresses() {
    ifaddrs* raw_list = nullptr;
    if (const int result = getifaddrs(&raw_list); result != 0) {
        return std::unexpected(
            fmt::format("Failed to execute `getifaddrs`. Received error code `{}`", result));
    }
    // Owns the list from here on, so the early return below frees it too; names and addresses must
    // be copied out before it goes.
    const std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> list(raw_list, freeifaddrs);

    std::vector<InterfaceEntry> entries;
    for (const ifaddrs* record = list.get(); record != nullptr; record = record->ifa_next) {
        // getifaddrs may give a record without an address, so this comes before the family is
        // read.
        if (record->ifa_addr == nullptr)
            continue;
        const auto family = record->ifa_addr->sa_family;
        if (family != AF_PACKET && family != AF_INET && family != AF_INET6)
            continue;
        const std::string_view name = record->ifa_name;
        // One name that is not UTF-8 fails the whole listing, and the entries gathered so far are
        // dropped.
        if (!text::is_valid_utf8(name)) {
            return std::unexpected(fmt::format("Failed to parse bytes into UTF-8 characters. `{}`",
                                               text::utf8_lossy(name)));
        }
        auto& entry = entry_for(entries, name);
        if (family == AF_PACKET) {
            entry.hardware_address =
                hardware_address_text(*reinterpret_cast<const sockaddr_ll*>(record->ifa_addr));
        } else {
            // No scope: the text form carries no zone.
            const auto address = *ip_address_of(record->ifa_addr);
            auto netmask = ip_address_of(record->ifa_netmask);
            // A mask of the other family cannot apply to this address; the address is kept without
            // one.
            if (netmask && netmask->is_v4() != address.is_v4())
                netmask.reset();
            entry.addresses.push_back(InterfaceAddress{.address = address, .netmask = netmask});
        }
    }
    return entries;
}

}  // namespace tolvane::platform
