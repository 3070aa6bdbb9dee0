/// Base64 of fuzz input, for readers that take Base64 of a file: the fuzzer then mutates the
/// file itself rather than its encoding.
#pragma once

#include <openssl/evp.h>

#include <string>
#include <string_view>

namespace tolvane::fuzz {

inline std::string encode_base64(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                        reinterpret_cast<const unsigned char*>(bytes.data()),
                                        static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

}  // namespace tolvane::fuzz
