/// minisign public keys and signatures (Ed25519, plain or over a BLAKE2b-512 prehash).
#pragma once

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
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

/// A minisign signature file made with `key`, to be checked against a file. The prehashed form
/// signs the file's BLAKE2b-512 hash, so the file can be fed to it piece by piece as it arrives;
/// the legacy form signs the file itself and needs it whole.
class FileSignature {
  public:
    /// Reads the Base64 of a signature file and checks its global signature, which binds the
    /// trusted comment to the signature; refuses a file made with another key.
    static std::expected<FileSignature, std::string> read(const PublicKey& key,
                                                          std::string_view base64_signature_file);

    bool prehashed() const { return prehashed_; }
    /// The signer's comment, already checked against the global signature.
    const std::string& trusted_comment() const { return trusted_comment_; }

    /// Feeds the next piece of the file to a prehashed signature's hash.
    std::expected<void, std::string> add(std::string_view piece);

    /// Checks the signature over the pieces added so far. Prehashed signatures only; once.
    std::expected<void, std::string> verify_added();

    /// `verify_added` for the whole file at once, in either form.
    std::expected<void, std::string> verify_whole(std::string_view file);

  private:
    using HashContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

    FileSignature(const PublicKey& key, bool prehashed, std::string signature,
                  std::string trusted_comment, HashContext hash);

    std::expected<void, std::string> verify_message(std::string_view signed_message) const;

    PublicKey key_;
    bool prehashed_ = false;
    std::string signature_;
    std::string trusted_comment_;
    HashContext hash_;
};

}  // namespace tolvane::host::updater
