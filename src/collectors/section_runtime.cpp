#include "collectors/section_runtime.hpp"

#include <exception>
#include <stdexcept>
#include <string>

namespace tolvane::collectors {

std::unique_ptr<runtime::Runtime> make_default_section_runtime() {
    return std::make_unique<runtime::Runtime>();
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
