/*
 * Builds the interface records of the network section from the platform's address entries.
 * interfaces_from_entries groups the entries by name; new_record sets up a record the first time a
 * name appears, and prefix_length turns each netmask into the number after the slash. The Wi-Fi
 * flag comes from a scan of the networksetup output.
 */
#include <algorithm>
#include <bit>
#include <map>

#include "collectors/command.hpp"
#include "collectors/network/macos.hpp"
#include "log/log.hpp"
#include "text/white_space.hpp"

namespace tolvane::collectors {
namespace {

constexpr std::string_view TARGET = "tolvane_diagnostic_lib::collectors::network::macos";

int prefix_length(const platform::InterfaceAddress& entry) {
    // Without a netmask a usual subnet size is assumed: /24 for IPv4, /64 for IPv6.
    if (!entry.netmask)
        return entry.address.is_v4() ? 24 : 64;
    // Only the one bits count, so a non-contiguous mask still gives a number.
    int ones = 0;
    const auto count = [&](const auto& bytes) {
        for (const auto byte : bytes)
            ones += std::popcount(static_cast<unsigned char>(byte));
    };
    if (entry.netmask->is_v4()) {
        count(entry.netmask->to_v4().to_bytes());
    } else {
        count(entry.netmask->to_v6().to_bytes());
    }
    return ones;
}

NetworkInterface new_record(const platform::InterfaceEntry& entry) {
    NetworkInterface record;
    record.name = entry.name;
    record.is_loopback = entry.name == "lo0";
    // The name test comes first, so networksetup is run only for names that start with "en", once
    // for each such record.
    record.is_wifi = entry.name.starts_with("en") && is_wifi_device(entry.name);
    // An all-zero address counts as none, and mac stays absent.
    if (entry.hardware_address && *entry.hardware_address != "00:00:00:00:00:00") {
        record.mac = entry.hardware_address;
    }
    record.state = "UP";
    return record;
}

}  // namespace

std::vector<NetworkInterface> interfaces_from_entries(
    const std::expected<std::vector<platform::InterfaceEntry>, std::string>& entries) {
    if (!entries) {
        log::warn(TARGET, "network/macos: failed to list interfaces: {}", entries.error());
        return {};
    }
    // std::string's ordering compares bytes, a prefix first.
    std::map<std::string, NetworkInterface> by_name;
    for (const auto& entry : *entries) {
        // Several entries can share a name: the first one fixes mac and the flags, later ones add
        // only their addresses.
        auto found = by_name.find(entry.name);
        if (found == by_name.end())
            found = by_name.emplace(entry.name, new_record(entry)).first;
        auto& record = found->second;
        for (const auto& address : entry.addresses) {
            auto text = address.address.to_string() + "/" + std::to_string(prefix_length(address));
            (address.address.is_v4() ? record.ipv4_addresses : record.ipv6_addresses)
                .push_back(std::move(text));
        }
    }
    std::vector<NetworkInterface> sorted;
    for (auto& [name, record] : by_name)
        sorted.push_back(std::move(record));
    return sorted;
}

std::vector<NetworkInterface> list_interfaces() {
    return interfaces_from_entries(platform::list_interface_addresses());
}

bool hardware_ports_list_wifi_device(std::string_view output, std::string_view name) {
    bool in_wifi_block = false;
    for (const auto line : text::split_lines(output)) {
        const bool names_wifi = line.find("Wi-Fi") != std::string_view::npos ||
                                line.find("AirPort") != std::string_view::npos;
        if (!names_wifi && !in_wifi_block)
            continue;
        // A block stays open until its Device line: "Hardware Port: Wi-Fi" opens it and "Device:
        // en0" closes it, a match for en0. If the name differs, the scan goes on to later blocks.
        in_wifi_block = true;
        if (line.starts_with("Device:")) {
            in_wifi_block = false;
            if (text::trim_white_space(line).ends_with(name))
                return true;
        }
    }
    return false;
}

bool is_wifi_device(std::string_view name) {
    const auto output = run_command("networksetup", {"-listallhardwareports"});
    // A command without output counts as no Wi-Fi.
    return output && hardware_ports_list_wifi_device(*output, name);
}

}  // namespace tolvane::collectors
