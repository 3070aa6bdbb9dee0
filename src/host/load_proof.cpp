#include "host/load_proof.hpp"

#include <fmt/format.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <stdexcept>

namespace tolvane::host {

std::string new_load_proof() {
    std::array<unsigned char, 32> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const auto got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0 && errno != EINTR)
            throw std::runtime_error("the system's random source failed");
        if (got > 0)
            filled += static_cast<std::size_t>(got);
    }
    return fmt::format("{:02x}", fmt::join(bytes, ""));
}

bool proof_matches(std::string_view expected, std::string_view offered) {
    if (expected.empty() || offered.size() != expected.size())
        return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>(expected[i] ^ offered[i]);
    return difference == 0;
}

}  // namespace tolvane::host
