// The update manifest: an accepted manifest is one bounded JSON object, and its version and
// builds are the document's.
#include "host/updater/manifest.hpp"

#include "config/semantic_version.hpp"
#include "fuzz/fuzz_support.hpp"
#include "json/bounded_read.hpp"

using namespace tolvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    const auto manifest = host::updater::Manifest::parse(text);
    // Refused text ends the run here, so the checks below bind accepted manifests only.
    if (!manifest)
        return 0;
    const auto document = json::read_bounded(text);
    // The document must be known to be an object before its members are looked up below.
    fuzz::require(document && document->is_object(), "a manifest is one bounded JSON object");
    fuzz::require(document->at("version") == manifest->version.to_string(),
                  "the version is the document's");
    // The walk goes from the manifest's builds to the document, so a platform found only in the
    // document is not compared.
    for (const auto& [target, build] : manifest->platforms) {
        const auto& entry = document->at("platforms").at(target);
        fuzz::require(entry.at("url") == build.url && entry.at("signature") == build.signature,
                      "each build is the document's");
    }
    return 0;
}
