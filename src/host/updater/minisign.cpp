/*
 * Checks files against minisign signatures with OpenSSL's EVP functions. `FileSignature::read`
 * takes the key that `PublicKey::parse` gives, verifies the global signature and returns an object
 * ready to check one file. A prehashed signature then takes `add` for each piece, in file order,
 * and `verify_added` once; a legacy one accepts only `verify_whole`. Both ways end in
 * `verify_message`. `hash_` carries the state between calls: it is null in a legacy signature, and
 * in a prehashed one once the digest has been taken.
 */
#include "host/updater/minisign.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>

#include "host/updater/base64.hpp"
#include "text/white_space.hpp"

namespace tolvane::host::updater {
namespace {

constexpr std::string_view LEGACY_ALGORITHM = "Ed";     // Ed25519 over the data itself
constexpr std::string_view PREHASHED_ALGORITHM = "ED";  // Ed25519 over BLAKE2b-512(data)
constexpr std::string_view UNTRUSTED_PREFIX = "untrusted comment: ";
constexpr std::string_view TRUSTED_PREFIX = "trusted comment: ";
constexpr std::size_t SIGNATURE_SIZE = 64;
constexpr std::string_view NO_BLAKE2B = "BLAKE2b-512 is not available";
constexpr std::string_view ALREADY_CHECKED = "the signature has been checked already";
constexpr std::string_view LEGACY_NEEDS_WHOLE_FILE =
    "a legacy signature is checked over the whole file";

// The key and signature files arrive Base64-encoded as a whole, and some lines inside them are
// Base64 again, so callers decode a second time.
std::expected<std::string, std::string> decode_file(std::string_view base64_file,
                                                    std::string_view what) {
    auto file = decode_base64(base64_file);
    if (!file)
        return std::unexpected(fmt::format("the {} is not Base64", what));
    return file;
}

// Every failure, be it a key OpenSSL rejects, a failed allocation or a wrong signature, comes out
// as false.
bool ed25519_verifies(const std::array<unsigned char, 32>& public_key, std::string_view signature,
                      std::string_view message) {
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(),
                                    public_key.size()),
        EVP_PKEY_free);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                          EVP_MD_CTX_free);
    // The digest type stays null because Ed25519 does its own hashing, and OpenSSL refuses a
    // digest named here.
    if (!key || !context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return false;
    }
    // The comparison with 1 matters: OpenSSL may return a negative number on an error, which would
    // convert to true.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()),
                            message.size()) == 1;
}

}  // namespace

std::string key_id_text(const std::array<unsigned char, 8>& key_id) {
    // minisign prints the id as a little-endian 64-bit number, without leading zeros.
    std::uint64_t number = 0;
    // Starts at the last byte, the most significant one: the bytes 34 12 followed by six zeros
    // give 0x1234, printed as "1234".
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
    // The decoded line must be exactly 42 bytes: 2 of algorithm, 8 of key id and 32 of key. That
    // makes the fixed offsets 2 and 10 below valid.
    if (!key_line || key_line->size() != 2 + key.key_id.size() + key.ed25519.size())
        return std::unexpected("the public key's key line is malformed");
    if (!key_line->starts_with(LEGACY_ALGORITHM))
        return std::unexpected("the public key is not an Ed25519 key");
    std::copy_n(key_line->begin() + 2, key.key_id.size(), key.key_id.begin());
    std::copy_n(key_line->begin() + 10, key.ed25519.size(), key.ed25519.begin());
    return key;
}

std::expected<FileSignature, std::string> FileSignature::read(
    const PublicKey& key, std::string_view base64_signature_file) {
    const auto file = decode_file(base64_signature_file, "signature");
    if (!file)
        return std::unexpected(file.error());
    const auto lines = text::split_lines(*file);
    if (lines.size() != 4 || !lines[0].starts_with(UNTRUSTED_PREFIX) ||
        !lines[2].starts_with(TRUSTED_PREFIX)) {
        return std::unexpected("the signature is not a minisign signature file");
    }
    const auto signature_line = decode_base64(lines[1]);
    // Here the sum is 74 bytes: 2 of algorithm, 8 of key id and 64 of signature.
    if (!signature_line || signature_line->size() != 2 + key.key_id.size() + SIGNATURE_SIZE)
        return std::unexpected("the signature line is malformed");
    auto global_signature = decode_base64(lines[3]);
    if (!global_signature || global_signature->size() != SIGNATURE_SIZE)
        return std::unexpected("the global signature is malformed");

    const std::string_view algorithm = std::string_view(*signature_line).substr(0, 2);
    if (algorithm != LEGACY_ALGORITHM && algorithm != PREHASHED_ALGORITHM)
        return std::unexpected("the signature algorithm is not supported");
    std::array<unsigned char, 8> signer{};
    std::copy_n(signature_line->begin() + 2, signer.size(), signer.begin());
    // Compared before anything is verified, so that a signature by another key gets a message with
    // both ids instead of being reported as an altered comment.
    if (signer != key.key_id) {
        return std::unexpected(
            fmt::format("the signature was made with key {}, not with the "
                        "update key {}",
                        key_id_text(signer), key_id_text(key.key_id)));
    }

    std::string signature = signature_line->substr(10);
    std::string trusted_comment(lines[2].substr(TRUSTED_PREFIX.size()));
    // The global signature covers the 64 raw signature bytes followed directly by the comment's
    // text, without its "trusted comment: " prefix.
    if (!ed25519_verifies(key.ed25519, *global_signature, signature + trusted_comment))
        return std::unexpected("the signature's trusted comment has been altered");

    const bool prehashed = algorithm == PREHASHED_ALGORITHM;
    // Stays null for the legacy form, which hashes nothing piece by piece. The deleter is a
    // function pointer, so it must be given even with no context to free.
    HashContext hash(nullptr, EVP_MD_CTX_free);
    if (prehashed) {
        hash.reset(EVP_MD_CTX_new());
        if (!hash || EVP_DigestInit_ex(hash.get(), EVP_blake2b512(), nullptr) != 1)
            return std::unexpected(std::string(NO_BLAKE2B));
    }
    return FileSignature(key, prehashed, std::move(signature), std::move(trusted_comment),
                         std::move(hash));
}

FileSignature::FileSignature(const PublicKey& key, bool prehashed, std::string signature,
                             std::string trusted_comment, HashContext hash)
    : key_(key),
      prehashed_(prehashed),
      signature_(std::move(signature)),
      trusted_comment_(std::move(trusted_comment)),
      hash_(std::move(hash)) {}

std::expected<void, std::string> FileSignature::add(std::string_view piece) {
    // Asked before `hash_`, which is null in a legacy signature too and would give the misleading
    // error that it was checked already.
    if (!prehashed_)
        return std::unexpected(std::string(LEGACY_NEEDS_WHOLE_FILE));
    if (!hash_)
        return std::unexpected(std::string(ALREADY_CHECKED));
    if (EVP_DigestUpdate(hash_.get(), piece.data(), piece.size()) != 1)
        return std::unexpected(std::string(NO_BLAKE2B));
    return {};
}

std::expected<void, std::string> FileSignature::verify_added() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!prehashed_)
        return std::unexpected(std::string(LEGACY_NEEDS_WHOLE_FILE));
    if (!hash_)
        return std::unexpected(std::string(ALREADY_CHECKED));
    if (EVP_DigestFinal_ex(hash_.get(), digest, &length) != 1)
        return std::unexpected(std::string(NO_BLAKE2B));
    // A finished context takes no more data; with it gone, later calls of `add` and `verify_added`
    // fail with an error. This comes before the comparison, so a mismatch uses the signature up as
    // well.
    hash_.reset();
    // The signed message is the digest's 64 raw bytes, not their hex text.
    return verify_message(std::string_view(reinterpret_cast<const char*>(digest), length));
}

// In the prehashed form the file is hashed after any pieces already added, so none may have been
// added before, and the check works once. The legacy form keeps no state and can be checked again.
std::expected<void, std::string> FileSignature::verify_whole(std::string_view file) {
    if (!prehashed_)
        return verify_message(file);
    if (auto added = add(file); !added)
        return added;
    return verify_added();
}

std::expected<void, std::string> FileSignature::verify_message(
    std::string_view signed_message) const {
    if (!ed25519_verifies(key_.ed25519, signature_, signed_message))
        return std::unexpected("the signature does not match the downloaded file");
    return {};
}

}  // namespace tolvane::host::updater
