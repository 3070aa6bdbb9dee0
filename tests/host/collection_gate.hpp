/// A sample report in the real window: the run's own collection held back behind a gate, so the
/// page shows only the report a probe hands it.
#pragma once

#include <map>
#include <string>

#include "support/refusing_port.hpp"
#include "support/scoped_env.hpp"
#include "xvfb_display.hpp"

namespace tolvane::testing {

/// The gated launchctl holds the collection until the gate, a FIFO, is opened for writing.
class CollectionGate {
  public:
    CollectionGate();
    ~CollectionGate();
    CollectionGate(const CollectionGate&) = delete;
    CollectionGate& operator=(const CollectionGate&) = delete;

    std::string path() const;

    /// Opens the gate once the stand-in waits at it.
    bool open();

  private:
    bool try_open() const;

    TempDir dir_;
    bool opened_ = false;
};

/// The probe program's environment for a page showing the page tests' sample reports: the run's
/// own report waits behind `gate`.
std::map<std::string, std::string> sample_report_environment(const XvfbDisplay& display,
                                                             const TempDir& home,
                                                             const RefusingPort& proxy,
                                                             const CollectionGate& gate);

}  // namespace tolvane::testing
