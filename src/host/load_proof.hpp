/// The secret by which a page message proves that the bridge of the page shown sent it.
#pragma once

#include <string>
#include <string_view>

namespace tolvane::host {

/// A fresh proof: 64 hexadecimal digits from the system's random source.
std::string new_load_proof();

/// Whether `offered` is `expected`, in a time that does not depend on where they differ. An
/// empty `expected` (no load yet) matches nothing.
bool proof_matches(std::string_view expected, std::string_view offered);

}  // namespace tolvane::host
