#include "host/updater/minisign.hpp"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/updater/base64.hpp"
#include "text/white_space.hpp"

namespace tolvane::host::updater {
namespace {

constexpr std::string_view LEGACY_ALGORITHM = "Ed";     // Ed25519 over the data itself
constexpr std::string_view PREHASHED_ALGORITHM = "ED";  // Ed25519 over BLAKE2b-512(data)
constexpr std::string_view UNTRUSTED_PREFIX = "untrusted comment: ";
constexpr std::string_view TRUSTED_PREFIX = "trusted comment: ";
constexpr std::size_t SIGNATURE_SIZE = 64;

std::expected<std::string, std::string> decode_file(std::string_view base64_file,
                                                    std::string_view what) {
    auto file = decode_base64(base64_file);
    if (!file)
        return std::unexpected(fmt::format("the {} is not Base64", what));
    return file;
}

bool ed25519_verifies(const std::array<unsigned char, 32>& public_key, std::string_view signature,
                      std::string_view message) {
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(),
                                    public_key.size()),
        EVP_PKEY_free);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                          EVP_MD_CTX_free);
    if (!key || !context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return false;
    }
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()),
                            message.size()) == 1;
}

std::expected<std::string, std::string> blake2b512(std::string_view data) {
    std::string digest(EVP_MAX_MD_SIZE, '\0');
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), reinterpret_cast<unsigned char*>(digest.data()),
                   &length, EVP_blake2b512(), nullptr) != 1) {
        return std::unexpected("BLAKE2b-512 is not available");
    }
    digest.resize(length);
    return digest;
}

}  // namespace

std::string key_id_text(const std::array<unsigned char, 8>& key_id) {
    // minisign prints the id as a little-endian 64-bit number, without leading zeros.
    std::uint64_t number = 0;
    for (auto byte = key_id.rbegin(); byte != key_id.rend(); ++byte)
        number = number << 8 | *byte;
    return fmt::format("{:X}", number);
}

std::expected<PublicKey, std::string> PublicKey::parse(std::string_view base64_file) {
    const auto file = decode_file(base64_file, "public key");
    if (!file)
        return std::unexpected(file.error());
    const auto lines = text::split_lines(*file);
    if (lines.size() != 2 || !lines[0].starts_with(UNTRUSTED_PREFIX))
        return std::unexpected("the public key is not a two-line minisign public-key file");
    const auto key_line = decode_base64(lines[1]);
    PublicKey key;
    if (!key_line || key_line->size() != 2 + key.key_id.size() + key.ed25519.size())
        return std::unexpected("the public key's key line is malformed");
    if (!key_line->starts_with(LEGACY_ALGORITHM))
        return std::unexpected("the public key is not an Ed25519 key");
    std::copy_n(key_line->begin() + 2, key.key_id.size(), key.key_id.begin());
    std::copy_n(key_line->begin() + 10, key.ed25519.size(), key.ed25519.begin());
    return key;
}

std::expected<void, std::string> verify_signature(const PublicKey& key,
                                                  std::string_view base64_signature_file,
                                                  std::string_view data) {
    const auto file = decode_file(base64_signature_file, "signature");
    if (!file)
        return std::unexpected(file.error());
    const auto lines = text::split_lines(*file);
    if (lines.size() != 4 || !lines[0].starts_with(UNTRUSTED_PREFIX) ||
        !lines[2].starts_with(TRUSTED_PREFIX)) {
        return std::unexpected("the signature is not a minisign signature file");
    }
    const auto signature_line = decode_base64(lines[1]);
    if (!signature_line || signature_line->size() != 2 + key.key_id.size() + SIGNATURE_SIZE)
        return std::unexpected("the signature line is malformed");
    const auto global_signature = decode_base64(lines[3]);
    if (!global_signature || global_signature->size() != SIGNATURE_SIZE)
        return std::unexpected("the global signature is malformed");

    const std::string_view algorithm = std::string_view(*signature_line).substr(0, 2);
    const std::string_view signature = std::string_view(*signature_line).substr(10);
    if (algorithm != LEGACY_ALGORITHM && algorithm != PREHASHED_ALGORITHM)
        return std::unexpected("the signature algorithm is not supported");
    std::array<unsigned char, 8> signer{};
    std::copy_n(signature_line->begin() + 2, signer.size(), signer.begin());
    if (signer != key.key_id) {
        return std::unexpected(
            fmt::format("the signature was made with key {}, not with the "
                        "update key {}",
                        key_id_text(signer), key_id_text(key.key_id)));
    }

    std::string digest;
    std::string_view signed_message = data;
    if (algorithm == PREHASHED_ALGORITHM) {
        auto hashed = blake2b512(data);
        if (!hashed)
            return std::unexpected(hashed.error());
        digest = std::move(*hashed);
        signed_message = digest;
    }
    if (!ed25519_verifies(key.ed25519, signature, signed_message))
        return std::unexpected("the signature does not match the downloaded file");

    const std::string trusted_message =
        std::string(signature) + std::string(lines[2].substr(TRUSTED_PREFIX.size()));
    if (!ed25519_verifies(key.ed25519, *global_signature, trusted_message))
        return std::unexpected("the signature's trusted comment has been altered");
    return {};
}

}  // namespace tolvane::host::updater
