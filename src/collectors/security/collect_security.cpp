/*
 * Fills the security section by running both agent probes inside a coroutine, which the
 * synchronous entry drives to completion through block_on_section.
 */
#include "collectors/section_runtime.hpp"
#include "collectors/security/security.hpp"

namespace tolvane::collectors {

SecurityInfo collect_security() {
    return block_on_section(collect_security_async());
}

// The roots are taken by value so that they live in the coroutine frame; a reference to a caller's
// temporary could dangle before the body runs.
boost::asio::awaitable<SecurityInfo> collect_security_async(platform::MachineRoots roots) {
    SecurityInfo info;
    info.ninjaone = probe_ninjaone(roots);
    info.duo_desktop = probe_duo_desktop(roots);
    co_return info;
}

}  // namespace tolvane::collectors
