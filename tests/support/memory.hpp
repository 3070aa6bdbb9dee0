/// This process's memory figures, for tests that bound a peak.
#pragma once

#include <cstddef>

namespace tolvane::testing {

/// How far this process's peak memory (VmHWM) rises above what it held when this was made,
/// whatever earlier work used: making it starts the peak over.
class PeakRise {
  public:
    PeakRise();

    /// The rise so far, in KiB.
    std::size_t kib() const;

  private:
    std::size_t before_kib_;
};

/// Whether this build's sanitizers (quarantined frees, shadow memory) inflate the figures, so a
/// bound on them says nothing about the code.
inline constexpr bool MEMORY_FIGURES_INFLATED =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#else
    false;
#endif

}  // namespace tolvane::testing
