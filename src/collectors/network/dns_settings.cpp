/*
 * Reads the name servers and the search list out of the resolver configuration as texts. Each
 * function reads the file on its own and treats one that cannot be read as having no entries.
 */
#include "collectors/network/macos.hpp"

namespace tolvane::collectors {

std::vector<std::string> read_dns_resolvers(const std::filesystem::path& resolv_conf) {
    const auto conf = platform::read_resolv_conf(resolv_conf);
    if (!conf)
        return {};
    // One text per name-server line: the reader keeps no per-transport copies.
    std::vector<std::string> resolvers;
    for (const auto& address : conf->name_servers)
        resolvers.push_back(address.to_string());
    return resolvers;
}

std::vector<std::string> read_dns_search_domains(const std::filesystem::path& resolv_conf) {
    const auto conf = platform::read_resolv_conf(resolv_conf);
    if (!conf)
        return {};
    std::vector<std::string> domains;
    for (auto name : conf->search) {
        // Removes every trailing dot from the copy: "corp.example.." becomes "corp.example".
        while (name.ends_with('.'))
            name.pop_back();
        domains.push_back(std::move(name));
    }
    return domains;
}

}  // namespace tolvane::collectors
