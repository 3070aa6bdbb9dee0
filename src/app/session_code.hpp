/// The six-symbol code under which the support session is opened.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane::app {

/// The Latin capitals without I and O, then the digits 2 to 9: 32 symbols easy to read aloud.
inline constexpr std::string_view SESSION_CODE_ALPHABET = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
inline constexpr std::size_t SESSION_CODE_LENGTH = 6;

/// One symbol per 32-bit draw, chosen by its top 5 bits.
std::string session_code_from_draws(const std::array<std::uint32_t, SESSION_CODE_LENGTH>& draws);

/// A code from the operating system's cryptographically secure generator.
std::string draw_session_code();

}  // namespace tolvane::app
