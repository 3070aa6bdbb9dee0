#include "x_errors.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>

// After the headers above: Xlib's macros (None, Bool) clash with their names.
#include <X11/Xlib.h>

namespace tolvane::testing {
namespace {

/// The first major opcode that belongs to an extension, not to the core protocol.
constexpr int FIRST_EXTENSION_OPCODE = 128;

std::mutex extensions_mutex;
/// Per display, the name of the extension behind each major opcode: the error handler may not
/// ask the server.
std::map<Display*, std::map<int, std::string>> extensions;

std::map<int, std::string> extensions_by_opcode(Display* display) {
    std::map<int, std::string> found;
    int count = 0;
    char** names = XListExtensions(display, &count);
    for (int i = 0; i < count; ++i) {
        int opcode = 0;
        int event = 0;
        int error = 0;
        if (XQueryExtension(display, names[i], &opcode, &event, &error) != 0)
            found.emplace(opcode, names[i]);
    }
    XFreeExtensionList(names);
    return found;
}

/// The name Xlib's error database gives `key` under "XRequest", or `fallback`.
std::string request_text(Display* display, const std::string& key, const std::string& fallback) {
    char text[128];
    XGetErrorDatabaseText(display, "XRequest", key.c_str(), fallback.c_str(), text, sizeof text);
    std::string name = text;
    name.erase(0, name.find_first_not_of(' '));
    return name;
}

std::string request_name(Display* display, const XErrorEvent& error) {
    const int major = error.request_code;
    if (major < FIRST_EXTENSION_OPCODE)
        return request_text(display, std::to_string(major), fmt::format("core request {}", major));
    std::string extension = fmt::format("extension {}", major);
    {
        const std::scoped_lock lock(extensions_mutex);
        if (const auto known = extensions.find(display); known != extensions.end()) {
            if (const auto name = known->second.find(major); name != known->second.end())
                extension = name->second;
        }
    }
    return request_text(display, fmt::format("{}.{}", extension, error.minor_code),
                        fmt::format("{} request {}", extension, error.minor_code));
}

int fail_the_test(Display* display, XErrorEvent* error) {
    char text[128];
    XGetErrorText(display, error->error_code, text, sizeof text);
    ADD_FAILURE() << fmt::format(
        "X error {} on request {} (major opcode {}, minor {}), resource 0x{:x}, serial {}", text,
        request_name(display, *error), error->request_code, error->minor_code, error->resourceid,
        error->serial);
    return 0;
}

}  // namespace

void fail_tests_on_x_errors(Display* display) {
    auto names = extensions_by_opcode(display);
    {
        const std::scoped_lock lock(extensions_mutex);
        extensions[display] = std::move(names);
    }
    static std::once_flag installed;
    std::call_once(installed, [] { XSetErrorHandler(fail_the_test); });
}

void forget_x_errors_of(Display* display) {
    const std::scoped_lock lock(extensions_mutex);
    extensions.erase(display);
}

}  // namespace tolvane::testing
