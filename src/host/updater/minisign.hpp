/// minisign public keys and signatures (Ed25519, plain or over a BLAKE2b-512 prehash).
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace tolvane::host::updater {

/// The key line of a minisign public-key file.
struct PublicKey {
    std::array<unsigned char, 8> key_id{};
    std::array<unsigned char, 32> ed25519{};

    /// Reads the Base64 of a two-line public-key file (comment line, key line).
    static std::expected<PublicKey, std::string> parse(std::string_view base64_file);
};

/// The key id as minisign prints it: a little-endian number in upper-case hex, without leading
/// zeros.
std::string key_id_text(const std::array<unsigned char, 8>& key_id);

/// Checks `data` against the Base64 of a minisign signature file made with `key`: the key id,
/// the signature over the data (or over its BLAKE2b-512 hash for the prehashed form) and the
/// global signature over the signature and its trusted comment.
std::expected<void, std::string> verify_signature(const PublicKey& key,
                                                  std::string_view base64_signature_file,
                                                  std::string_view data);

}  // namespace tolvane::host::updater
