// minisign signature files (the manifest carries their Base64), checked with a fixed key over
// fixed data. A signature that verifies holds for that data only, and a prehashed one verifies
// the same whether the data comes whole or in pieces.
#include "fuzz/encode_base64.hpp"
#include "fuzz/fuzz_support.hpp"
#include "host/updater/minisign.hpp"

using namespace tolvane;
using host::updater::FileSignature;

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

bool verifies_whole(const std::string& signature_file, std::string_view data) {
    auto signature = FileSignature::read(corpus_key(), signature_file);
    return signature && signature->verify_whole(data).has_value();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string signature_file = fuzz::encode_base64(fuzz::as_text(data, size));
    auto signature = FileSignature::read(corpus_key(), signature_file);
    if (!signature)
        return 0;
    const bool holds = verifies_whole(signature_file, DATA);
    if (signature->prehashed()) {
        const bool pieces_hold = signature->add(DATA.substr(0, 5)).has_value() &&
                                 signature->add(DATA.substr(5)).has_value() &&
                                 signature->verify_added().has_value();
        fuzz::require(pieces_hold == holds, "pieces verify as the whole data does");
    }
    if (holds)
        fuzz::require(!verifies_whole(signature_file, "other data"),
                      "a signature holds for its own data only");
    return 0;
}
