/// The services section: every launchd job that `launchctl list` shows.
#pragma once

#include <string_view>

#include "collectors/report.hpp"

namespace tolvane::collectors {

/// Runs `launchctl list` and reports its jobs; an empty section (and a warning) when it fails.
ServicesInfo collect_services();

/// Reads the output of `launchctl list`: the first line is the header and is dropped.
ServicesInfo parse_launchctl_list(std::string_view output);

}  // namespace tolvane::collectors
