/*
 * Fills six 32-bit draws with random bytes, 24 in all, then maps them one by one to code symbols.
 */
#include "app/session_code.hpp"

#include "platform/random_bytes.hpp"

namespace tolvane::app {

std::string session_code_from_draws(const std::array<std::uint32_t, SESSION_CODE_LENGTH>& draws) {
    std::string code;
    code.reserve(SESSION_CODE_LENGTH);
    for (const auto draw : draws) {
        // The shift leaves 0 to 31, one index per symbol without bias: 0x08000000 gives 1, "B";
        // 0xFFFFFFFF gives 31, "9".
        code += SESSION_CODE_ALPHABET[draw >> 27];
    }
    return code;
}

std::string draw_session_code() {
    std::array<std::uint32_t, SESSION_CODE_LENGTH> draws{};
    platform::fill_random({reinterpret_cast<unsigned char*>(draws.data()), sizeof draws});
    return session_code_from_draws(draws);
}

}  // namespace tolvane::app
