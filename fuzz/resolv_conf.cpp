// resolv.conf text: a configuration that reads names at least one server.
#include "platform/resolv_conf.hpp"

#include "fuzz/fuzz_support.hpp"

using namespace tolvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto conf = platform::parse_resolv_conf(fuzz::as_text(data, size));
    if (!conf)
        return 0;
    fuzz::require(!conf->name_servers.empty(), "a configuration names a server");
    for (const std::string& domain : conf->search)
        fuzz::require(!domain.empty(), "no search domain is empty");
    return 0;
}
