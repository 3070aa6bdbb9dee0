/*
 * Builds the video section from one run of the displays listing, turning each item into an adapter
 * through parse_gpu_entry; items that it rejects are skipped and the others keep listing order.
 */
#include "collectors/system_profiler.hpp"
#include "collectors/video/video.hpp"

namespace tolvane::collectors {

VideoInfo collect_video() {
    VideoInfo info;
    const auto items = system_profiler_items("SPDisplaysDataType",
                                             "tolvane_diagnostic_lib::collectors::video::macos",
                                             "video/macos: failed to parse system_profiler JSON");
    for (const auto& item : items) {
        if (auto gpu = parse_gpu_entry(item))
            info.gpus.push_back(std::move(*gpu));
    }
    return info;
}

}  // namespace tolvane::collectors
