/// The video section: the graphics adapters that `system_profiler SPDisplaysDataType` lists.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>

#include "collectors/report.hpp"

namespace tolvane::collectors {

/// Lists the graphics adapters; empty when `system_profiler` gives nothing usable.
VideoInfo collect_video();

/// One adapter from an item of the displays listing; nothing without a text "_name".
std::optional<GpuInfo> parse_gpu_entry(const nlohmann::json& item);

}  // namespace tolvane::collectors
