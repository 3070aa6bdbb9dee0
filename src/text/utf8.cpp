#include "text/utf8.hpp"

#include <cstddef>

namespace tolvane::text {
namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

/// Length of the well-formed sequence starting at `i`, or 0 with `bad` set to the length of
/// the maximal subpart to replace.
std::size_t sequence_length(std::string_view s, std::size_t i, std::size_t& bad) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80)
        return 1;

    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        bad = 1;
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const bool in_range = i + k < s.size() && byte(i + k) >= (k == 1 ? low : 0x80) &&
                              byte(i + k) <= (k == 1 ? high : 0xBF);
        if (!in_range) {
            bad = k;
            return 0;
        }
    }
    return length;
}

/// Hands `take` the decoded text piece by piece: each well-formed sequence as it is, the
/// replacement character for each maximal invalid subpart.
template <typename Take>
void for_each_lossy_piece(std::string_view bytes, Take take) {
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t bad = 0;
        const std::size_t length = sequence_length(bytes, i, bad);
        if (length == 0) {
            take(REPLACEMENT);
            i += bad;
        } else {
            take(bytes.substr(i, length));
            i += length;
        }
    }
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t bad = 0;
        const std::size_t length = sequence_length(bytes, i, bad);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    // Measured first, so the copy is sized once: growing it by doubling would, for output that
    // is all invalid bytes, hold up to twice the final text while it moves.
    std::size_t length = 0;
    for_each_lossy_piece(bytes, [&](std::string_view piece) { length += piece.size(); });
    std::string out;
    out.reserve(length);
    for_each_lossy_piece(bytes, [&](std::string_view piece) { out.append(piece); });
    return out;
}

std::string utf8_lossy_owned(std::string bytes) {
    if (is_valid_utf8(bytes))
        return bytes;
    return utf8_lossy(std::string_view(bytes));
}

}  // namespace tolvane::text
