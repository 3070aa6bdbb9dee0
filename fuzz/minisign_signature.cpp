// minisign signature files (the manifest carries their Base64), checked with a fixed key over
// fixed data. A signature that verifies holds for that data only.
#include "fuzz/encode_base64.hpp"
#include "fuzz/fuzz_support.hpp"
#include "host/updater/minisign.hpp"

using namespace tolvane;

namespace {

// A key made for the corpus with `minisign -G`; the corpus signs DATA with it.
constexpr std::string_view KEY_FILE =
    "untrusted comment: minisign public key B04BD3BE570FED64\n"
    "RWRk7Q9XvtNLsAQhyQiFM/lholkL27vBGaZkXqhXpeg/MpxrW/4wyc9P\n";
constexpr std::string_view DATA = "tolvane update archive\n";

const host::updater::PublicKey& corpus_key() {
    static const auto key = host::updater::PublicKey::parse(fuzz::encode_base64(KEY_FILE));
    fuzz::require(key.has_value(), "the corpus key reads");
    return *key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string signature = fuzz::encode_base64(fuzz::as_text(data, size));
    if (!host::updater::verify_signature(corpus_key(), signature, DATA))
        return 0;
    fuzz::require(!host::updater::verify_signature(corpus_key(), signature, "other data"),
                  "a signature holds for its own data only");
    return 0;
}
