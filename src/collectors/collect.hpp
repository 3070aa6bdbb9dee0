/// The parallel collection: one thread per report section, failures turned into fallbacks.
#pragma once

#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "collectors/report.hpp"

namespace tolvane::collectors {

/// The fixed records a failed section is replaced by.
HardwareInfo hardware_fallback();
NetworkInfo network_fallback();
VideoInfo video_fallback();
ServicesInfo services_fallback();
VpnInfo vpn_fallback();
SecurityInfo security_fallback();
PrintingInfo printing_fallback();

/// The collector each section thread runs. A section not yet wired to its collector yields its
/// fallback record.
struct SectionTable {
    std::function<SystemInfo()> system;
    std::function<HardwareInfo()> hardware = hardware_fallback;
    std::function<NetworkInfo()> network = network_fallback;
    std::function<VideoInfo()> video = video_fallback;
    std::function<ServicesInfo()> services = services_fallback;
    std::function<VpnInfo()> vpn = vpn_fallback;
    std::function<SecurityInfo()> security = security_fallback;
    std::function<PrintingInfo()> printing = printing_fallback;
};

/// The program's real collectors.
SectionTable default_section_table();

/// Thrown when the whole collection fails; `what()` is the failure text, e.g.
/// "system collector thread panicked" or "failed to spawn thread".
class CollectionFailed : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// The errors list of one collection.
struct ErrorList {
    std::mutex mutex;
    std::vector<CollectionError> entries;
};

/// The eight section records in report order.
struct SectionRecords {
    SystemInfo system;
    HardwareInfo hardware;
    NetworkInfo network;
    VideoInfo video;
    ServicesInfo services;
    VpnInfo vpn;
    SecurityInfo security;
    PrintingInfo printing;
};

/// Runs every section on a thread of its own, joins them in report order and appends an entry
/// to `errors` for each failed section (other than system), whose fallback record it returns.
/// Throws CollectionFailed once every started thread has ended.
SectionRecords run_section_collectors(ErrorList& errors, const SectionTable& table);

/// Collects the report with `table`; `privileged` only appears in the first log line, the
/// report's `privileged` says whether the process runs as root. Blocks until every section
/// thread has ended; throws CollectionFailed when the collection fails.
DiagnosticReport collect_all(bool privileged, const SectionTable& table);

/// Collects the report with the real collectors.
DiagnosticReport collect_all(bool privileged);

}  // namespace tolvane::collectors
