// minisign public-key files (the updater takes their Base64): a key is read exactly from a
// two-line file whose first line is the untrusted comment and whose second is the Base64 of
// "Ed", the 8-byte key id and the 32-byte key, as a Base64 decoder of this target's own reads it.
#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "fuzz/ascii_text.hpp"
#include "fuzz/encode_base64.hpp"
#include "fuzz/fuzz_support.hpp"
#include "host/updater/minisign.hpp"

using namespace tolvane;

namespace {

int sextet(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    return c == '/' ? 63 : -1;
}

/// Padded standard Base64; bits left over in the last character are ignored.
std::optional<std::string> decode(std::string_view text) {
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    std::string bytes;
    unsigned bits = 0;
    int count = 0;
    for (const char c : text.substr(0, text.size() - padding)) {
        const int value = sextet(c);
        if (value < 0)
            return std::nullopt;
        bits = (bits << 6) | static_cast<unsigned>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view file = fuzz::as_text(data, size);
    const auto key = host::updater::PublicKey::parse(fuzz::encode_base64(file));

    const auto lines = fuzz::ascii_lines(file);
    std::optional<std::string> key_line;
    if (lines.size() == 2 && lines[0].starts_with("untrusted comment: "))
        key_line = decode(lines[1]);
    const bool well_formed = key_line && key_line->size() == 42 && key_line->starts_with("Ed");
    fuzz::require(key.has_value() == well_formed,
                  "a key is read exactly from a comment line and an Ed25519 key line");
    if (!key)
        return 0;
    fuzz::require(std::ranges::equal(key->key_id, key_line->substr(2, 8),
                                     [](unsigned char a, char b) {
                                         return a == static_cast<unsigned char>(b);
                                     }),
                  "the key id is the key line's bytes 2 to 9");
    fuzz::require(std::ranges::equal(key->ed25519, key_line->substr(10),
                                     [](unsigned char a, char b) {
                                         return a == static_cast<unsigned char>(b);
                                     }),
                  "the key is the key line's last 32 bytes");
    return 0;
}
