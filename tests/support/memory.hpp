/// This process's memory figures, for tests that bound a peak.
#pragma once

#include <cstddef>
#include <string_view>

namespace tolvane::testing {

/// A "Vm...:" figure of this process in KiB, from /proc/self/status.
std::size_t memory_kib(std::string_view field);

/// Starts the peak (VmHWM) over from what the process holds now, whatever earlier work used.
void reset_peak_memory();

/// Whether this build's sanitizers (quarantined frees, shadow memory) inflate the figures, so a
/// bound on them says nothing about the code.
inline constexpr bool MEMORY_FIGURES_INFLATED =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#else
    false;
#endif

}  // namespace tolvane::testing
