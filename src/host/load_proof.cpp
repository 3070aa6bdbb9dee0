/*
 * Makes the proof of a page load and compares an offered one with it.
 */
#include "host/load_proof.hpp"

#include <fmt/format.h>

#include <array>
#include <cstddef>

#include "platform/random_bytes.hpp"

namespace tolvane::host {

std::string new_load_proof() {
    std::array<unsigned char, 32> bytes{};
    platform::fill_random(bytes);
    // Two digits per byte keep leading zeros: 10 becomes `0a`, so the length is fixed.
    return fmt::format("{:02x}", fmt::join(bytes, ""));
}

bool proof_matches(std::string_view expected, std::string_view offered) {
    if (expected.empty() || offered.size() != expected.size())
        return false;
    // Collects differing bits without leaving the loop early.
    unsigned char difference = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>(expected[i] ^ offered[i]);
    return difference == 0;
}

}  // namespace tolvane::host
