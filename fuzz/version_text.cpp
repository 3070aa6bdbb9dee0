// Version texts (major.minor.patch[-pre][+build]). Input: two versions, one per line. An accepted
// text writes back as itself, and precedence is an order.
#include "config/semantic_version.hpp"
#include "fuzz/fuzz_support.hpp"

using namespace tolvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [first_text, second_text] = fuzz::cut(fuzz::as_text(data, size), '\n');
    const auto first = config::SemanticVersion::parse(first_text);
    const auto second = config::SemanticVersion::parse(second_text);
    if (first)
        fuzz::require(first->to_string() == first_text, "a version writes back as its text");
    if (!first || !second)
        return 0;
    fuzz::require((*first <=> *second) == (0 <=> (*second <=> *first)),
                  "precedence is antisymmetric");
    fuzz::require((*first == *second) ==
                      (first->major == second->major && first->minor == second->minor &&
                       first->patch == second->patch && first->pre_release == second->pre_release),
                  "equal versions differ at most in build metadata");
    return 0;
}
