#include "app/session_code.hpp"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

namespace tolvane::app {

std::string session_code_from_draws(const std::array<std::uint32_t, SESSION_CODE_LENGTH>& draws) {
    std::string code;
    code.reserve(SESSION_CODE_LENGTH);
    for (const auto draw : draws) {
        code += SESSION_CODE_ALPHABET[draw >> 27];
    }
    return code;
}

std::string draw_session_code() {
    std::array<std::uint32_t, SESSION_CODE_LENGTH> draws{};
    auto* bytes = reinterpret_cast<unsigned char*>(draws.data());
    std::size_t filled = 0;
    while (filled < sizeof draws) {
        const auto got = ::getrandom(bytes + filled, sizeof draws - filled, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw std::system_error(errno, std::generic_category(), "getrandom");
        filled += static_cast<std::size_t>(got);
    }
    return session_code_from_draws(draws);
}

}  // namespace tolvane::app
