// resolv.conf text: a configuration that reads names a server, options within the resolver's
// bounds and search domains that are names.
#include "platform/resolv_conf.hpp"

#include "fuzz/fuzz_support.hpp"

using namespace tolvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto conf = platform::parse_resolv_conf(fuzz::as_text(data, size));
    if (!conf)
        return 0;
    fuzz::require(!conf->name_servers.empty(), "a configuration names a server");
    fuzz::require(conf->ndots <= 15 && conf->timeout_secs >= 1 && conf->timeout_secs <= 30 &&
                      conf->attempts >= 1 && conf->attempts <= 5,
                  "options stay within the resolver's bounds");
    for (const std::string& domain : conf->search) {
        fuzz::require(!domain.empty() && domain.size() <= 254 &&
                          domain.find_first_of(" \t\r\n") == std::string::npos,
                      "a search domain is one name");
    }
    return 0;
}
