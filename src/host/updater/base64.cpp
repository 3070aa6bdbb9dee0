#include "host/updater/base64.hpp"

#include <openssl/evp.h>

namespace tolvane::host::updater {
namespace {

constexpr std::string_view ALPHABET =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::expected<std::string, std::string> decode_base64(std::string_view text) {
    // OpenSSL's decoder takes white space and '=' anywhere; only padding at the end is valid.
    const auto data = text.substr(0, text.find_last_not_of('=') + 1);
    if (text.size() % 4 != 0 || text.size() - data.size() > 2 ||
        data.find_first_not_of(ALPHABET) != std::string_view::npos) {
        return std::unexpected("invalid Base64");
    }
    std::string bytes(text.size() / 4 * 3, '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                       reinterpret_cast<const unsigned char*>(text.data()),
                                       static_cast<int>(text.size()));
    if (length < 0)
        return std::unexpected("invalid Base64");
    // EVP_DecodeBlock counts padding as zero bytes.
    bytes.resize(static_cast<std::size_t>(length) - (text.size() - data.size()));
    return bytes;
}

}  // namespace tolvane::host::updater
