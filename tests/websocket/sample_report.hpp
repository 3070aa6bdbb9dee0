/// A small report with something in every kind of member, for the session tests.
#pragma once

#include "collectors/report.hpp"

namespace tolvane::testing {

collectors::DiagnosticReport sample_report();

}  // namespace tolvane::testing
