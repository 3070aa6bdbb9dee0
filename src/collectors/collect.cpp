/*
 * Gathers a diagnostic report by running eight section collectors at once, each on its own thread
 * writing to its own result slot. The calling thread joins them in start order and reads a slot
 * only after its thread has ended, so the slots need no lock. A captured failure becomes a
 * fallback record plus an entry in the shared error list, while a failed system section, a thread
 * without a result or a failed thread start abandons the whole collection. The outer function then
 * logs the entries and assembles the report with a time stamp.
 */
#include "collectors/collect.hpp"

#include <unistd.h>

#include <expected>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "collectors/collection_timestamp.hpp"
#include "collectors/hardware/hardware.hpp"
#include "collectors/network/network.hpp"
#include "collectors/printing/printing.hpp"
#include "collectors/security/security.hpp"
#include "collectors/services/services.hpp"
#include "collectors/system/system.hpp"
#include "collectors/video/video.hpp"
#include "collectors/vpn/vpn.hpp"
#include "log/log.hpp"

namespace tolvane::collectors {
namespace {

constexpr std::string_view LOG_TARGET = "tolvane_diagnostic_lib::collectors";

/// What a section thread hands back through its join: nothing when the thread ended without a
/// result, an error when the collector's failure was captured (its description is dropped).
struct CapturedFailure {};
// Three states: an empty optional means no result at all, an error inside means a captured
// failure, and a value is the finished record.
template <typename Record>
using ThreadResult = std::optional<std::expected<Record, CapturedFailure>>;

/// One row of the section table beside its collector.
template <typename Record>
struct Section {
    std::string_view label;   // in the thread's first line
    std::string_view module;  // in "<module> thread panicked" and in the error entry
    std::string_view message;
    Record (*fallback)();
};

// The system section has only a label: it has no fallback, so its failure ends the collection.
constexpr std::string_view SYSTEM_LABEL = "system";
constexpr Section<HardwareInfo> HARDWARE{"hardware", "hardware", "Panic during hardware collection",
                                         hardware_fallback};
constexpr Section<NetworkInfo> NETWORK{"network", "network", "Panic during network collection",
                                       network_fallback};
constexpr Section<VideoInfo> VIDEO{"video", "video", "Panic during video collection",
                                   video_fallback};
constexpr Section<ServicesInfo> SERVICES{"services", "services", "Panic during services collection",
                                         services_fallback};
constexpr Section<VpnInfo> VPN{"VPN", "vpn", "Panic during VPN collection", vpn_fallback};
constexpr Section<SecurityInfo> SECURITY{"security", "security", "Panic during security collection",
                                         security_fallback};
constexpr Section<PrintingInfo> PRINTING{"printing", "printing", "Panic during printing collection",
                                         printing_fallback};

/// The body of every section thread: the first line, then the collector. With `capture`, a
/// failure escaping the collector becomes the failure mark; otherwise, like any failure outside
/// the capture, it ends the thread without a result.
template <typename Record>
void collector_thread_main(std::string_view label, const std::function<Record()>& collector,
                           bool capture, ThreadResult<Record>& result) noexcept {
    // Nothing may escape a thread's function, or the process terminates. This outer handler leaves
    // the slot empty, which the joining side reads as a thread that ended without a result.
    try {
        log::info(LOG_TARGET, "collect_all: collecting {} info", label);
        if (!capture) {
            result.emplace(collector());
            return;
        }
        // Covers the collector alone, so a failure while logging the first line is not mistaken
        // for a captured one.
        try {
            result.emplace(collector());
        } catch (...) {
            result.emplace(std::unexpected(CapturedFailure{}));
        }
    } catch (...) {
    }
}

/// The section threads; those not joined yet are joined on destruction, so a failure leaves
/// only after every thread has ended.
class SectionThreads {
  public:
    SectionThreads() = default;
    SectionThreads(const SectionThreads&) = delete;
    SectionThreads& operator=(const SectionThreads&) = delete;
    // Destroying a thread that is still joinable terminates the process. Joining here also keeps
    // the result slots alive for as long as a thread may write to them when an exception unwinds
    // the caller.
    ~SectionThreads() {
        for (auto& thread : threads_) {
            if (thread.joinable())
                thread.join();
        }
    }

    // The thread keeps references to `collector` and `result`, so both must outlive it. The label
    // is a view whose text must last equally long; the section constants satisfy this.
    template <typename Record>
    void start(std::string_view label, const std::function<Record()>& collector, bool capture,
               ThreadResult<Record>& result) {
        try {
            threads_.emplace_back([label, &collector, capture, &result] {
                collector_thread_main(label, collector, capture, result);
            });
        } catch (const std::system_error&) {
            // Threads already started keep running at this point; the destructor waits for them as
            // the exception passes.
            throw CollectionFailed("failed to spawn thread");
        }
    }

    // Joins in the order of the start calls. One call more than there are threads throws
    // std::out_of_range from `at`.
    void join_next() { threads_.at(joined_++).join(); }

  private:
    std::vector<std::thread> threads_;
    // Index of the next thread to join; threads before it have been joined.
    std::size_t joined_ = 0;
};

/// The record of a captured section after its join, or its fallback with an error entry.
template <typename Record>
Record take_captured(ThreadResult<Record>& result, const Section<Record>& section,
                     ErrorList& errors) {
    // Call only after the section's thread has been joined: the join is what makes its write to
    // `result` visible here.
    if (!result)
        throw CollectionFailed(fmt::format("{} thread panicked", section.module));
    // The first dereference opens the optional, the second takes the record out of the expected.
    if (*result)
        return std::move(**result);
    {
        // The scope releases the lock before the fallback is built.
        std::lock_guard lock(errors.mutex);
        errors.entries.push_back({std::string(section.module), std::string(section.message)});
    }
    return section.fallback();
}

}  // namespace

// Uses the same "Unknown" model that an empty processor list gives; the other fields keep their
// defaults.
HardwareInfo hardware_fallback() {
    return {.cpu = {.model = "Unknown"}};
}

NetworkInfo network_fallback() {
    return {};
}

VideoInfo video_fallback() {
    return {};
}

ServicesInfo services_fallback() {
    return {};
}

VpnInfo vpn_fallback() {
    return {};
}

// The two agent names are filled in so that the record still says which products it is about.
SecurityInfo security_fallback() {
    return {.ninjaone = {.name = "NinjaOne RMM Agent"}, .duo_desktop = {.name = "Duo Desktop"}};
}

PrintingInfo printing_fallback() {
    return {};
}

// Sets every member, including `system`, which has no default in the table and would throw
// std::bad_function_call if left empty.
SectionTable default_section_table() {
    SectionTable table;
    table.system = [] { return collect_system(); };
    table.network = [] { return collect_network(); };
    table.hardware = [] { return collect_hardware(); };
    table.video = [] { return collect_video(); };
    table.services = [] { return collect_services(); };
    table.vpn = [] { return collect_vpn(); };
    table.security = [] { return collect_security(); };
    table.printing = [] { return collect_printing(); };
    return table;
}

SectionRecords run_section_collectors(ErrorList& errors, const SectionTable& table) {
    // Declared before the threads, which write them until joined.
    ThreadResult<SystemInfo> system;
    ThreadResult<HardwareInfo> hardware;
    ThreadResult<NetworkInfo> network;
    ThreadResult<VideoInfo> video;
    ThreadResult<ServicesInfo> services;
    ThreadResult<VpnInfo> vpn;
    ThreadResult<SecurityInfo> security;
    ThreadResult<PrintingInfo> printing;

    // Declared after the result slots and therefore destroyed before them, which puts the
    // destructor's joins ahead of the end of the slots.
    SectionThreads threads;
    threads.start(SYSTEM_LABEL, table.system, false, system);
    threads.start(HARDWARE.label, table.hardware, true, hardware);
    threads.start(NETWORK.label, table.network, true, network);
    threads.start(VIDEO.label, table.video, true, video);
    threads.start(SERVICES.label, table.services, true, services);
    threads.start(VPN.label, table.vpn, true, vpn);
    threads.start(SECURITY.label, table.security, true, security);
    threads.start(PRINTING.label, table.printing, true, printing);

    SectionRecords records;
    // Each join must stand directly before the read of the matching slot, in the order of the
    // start calls above. Swapping two sections in only one of the lists would read a slot whose
    // thread may still be writing.
    threads.join_next();
    // This section runs without capture, so an exception in its collector shows up as an empty
    // slot. The throw leaves only after the destructor has joined the other seven threads.
    if (!system || !*system)
        throw CollectionFailed("system collector thread panicked");
    records.system = std::move(**system);
    threads.join_next();
    records.hardware = take_captured(hardware, HARDWARE, errors);
    threads.join_next();
    records.network = take_captured(network, NETWORK, errors);
    threads.join_next();
    records.video = take_captured(video, VIDEO, errors);
    threads.join_next();
    records.services = take_captured(services, SERVICES, errors);
    threads.join_next();
    records.vpn = take_captured(vpn, VPN, errors);
    threads.join_next();
    records.security = take_captured(security, SECURITY, errors);
    threads.join_next();
    records.printing = take_captured(printing, PRINTING, errors);
    return records;
}

DiagnosticReport collect_all(bool privileged, const SectionTable& table) {
    // The effective user ID decides, so a program started by an ordinary user but running with
    // root's rights counts as root.
    const bool is_root = ::geteuid() == 0;
    log::info(LOG_TARGET, "collect_all: privileged={}, is_root={}", privileged, is_root);
    ErrorList errors;
    log::info(LOG_TARGET, "collect_all: launching all collectors in parallel");
    SectionRecords records = run_section_collectors(errors, table);

    // The entries are moved out of the list, whose mutex can be neither copied nor moved, and are
    // logged before they move on into the report.
    std::vector<CollectionError> entries;
    {
        std::lock_guard lock(errors.mutex);
        entries = std::move(errors.entries);
    }
    log::info(LOG_TARGET, "collect_all: all collectors done, {} errors", entries.size());
    for (const auto& entry : entries) {
        log::error(LOG_TARGET, "collect_all: error in {}: {}", entry.module, entry.message);
    }

    // The time stamp is taken here, after every section has ended, so it marks the end of the
    // collection and not its start.
    return DiagnosticReport{
        .system = std::move(records.system),
        .hardware = std::move(records.hardware),
        .network = std::move(records.network),
        .video = std::move(records.video),
        .services = std::move(records.services),
        .vpn = std::move(records.vpn),
        .security = std::move(records.security),
        .printing = std::move(records.printing),
        .collection_timestamp = collection_timestamp_now(),
        .privileged = is_root,
        .errors = std::move(entries),
    };
}

// The temporary table lives until the call returns, and by then every thread that refers to its
// functions has been joined.
DiagnosticReport collect_all(bool privileged) {
    return collect_all(privileged, default_section_table());
}

}  // namespace tolvane::collectors
