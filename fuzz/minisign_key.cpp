// minisign public-key files (the updater takes their Base64): a key reads only from a two-line
// file whose first line is the untrusted comment.
#include "fuzz/encode_base64.hpp"
#include "fuzz/fuzz_support.hpp"
#include "host/updater/minisign.hpp"
#include "text/white_space.hpp"

using namespace tolvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view file = fuzz::as_text(data, size);
    const auto key = host::updater::PublicKey::parse(fuzz::encode_base64(file));
    if (!key)
        return 0;
    const auto lines = text::split_lines(file);
    fuzz::require(lines.size() == 2 && lines[0].starts_with("untrusted comment: "),
                  "a key comes from a comment line and a key line");
    fuzz::require(!host::updater::key_id_text(key->key_id).empty(), "a key has an id");
    return 0;
}
