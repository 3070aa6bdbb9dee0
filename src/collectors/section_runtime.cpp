#include "collectors/section_runtime.hpp"

#include <exception>
#include <stdexcept>
#include <string>

namespace tolvane::collectors {
namespace {

// A section body awaits one network step at a time: one worker serves its I/O and timers, and
// its blocking steps (name lookup, HTTP probe) need one pool thread each, one after another.
constexpr unsigned SECTION_WORKER_THREADS = 1;
constexpr runtime::BlockingPoolLimits SECTION_BLOCKING_LIMITS{.max_threads = 4};

}  // namespace

std::unique_ptr<runtime::Runtime> make_default_section_runtime() {
    return std::make_unique<runtime::Runtime>(SECTION_WORKER_THREADS, SECTION_BLOCKING_LIMITS);
}

std::unique_ptr<runtime::Runtime> create_section_runtime(const SectionRuntimeFactory& factory) {
    try {
        return factory();
    } catch (const std::exception& cause) {
        throw std::runtime_error(std::string("the asynchronous run time cannot be created: ") +
                                 cause.what());
    }
}

}  // namespace tolvane::collectors
