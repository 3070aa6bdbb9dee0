/*
 * Starts Xvfb as a child process and asks the command line tools xwininfo and xprop about its
 * windows. The constructor learns the display number through a pipe, and the queries hand the
 * resulting name on with -display. Replies are plain text searched with patterns, and a missing
 * reply or match becomes an empty optional. wait_for_window chains the queries, from title to id
 * to size to minimum size, and repeats them until the window has settled.
 */
#include "xvfb_display.hpp"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <regex>
#include <stdexcept>

#include "collectors/command.hpp"
#include "platform/search_path.hpp"
#include "support/wait.hpp"

namespace tolvane::testing {

bool xvfb_available() {
    return platform::find_program("Xvfb").has_value();
}

XvfbDisplay::XvfbDisplay() {
    // Xvfb writes the display it took to -displayfd once it accepts connections.
    int ready[2];
    if (::pipe(ready) != 0)
        throw std::runtime_error("pipe failed");
    // The child gets the write end by number. pipe() sets no close-on-exec flag, so the descriptor
    // stays open under that number across exec.
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0",
                                 "1280x1024x24", "-nolisten", "tcp"});
    ::close(ready[1]);
    pollfd readable{ready[0], POLLIN, 0};
    char number[16] = {};
    // The parent's write end is closed by now, so if Xvfb exits early the read meets end of file
    // and returns 0, which ends the wait at once instead of at the limit.
    const bool answered = ::poll(&readable, 1, static_cast<int>(WAIT_LIMIT.count() * 1000)) == 1 &&
                          ::read(ready[0], number, sizeof number - 1) > 0;
    ::close(ready[0]);
    if (!answered)
        throw std::runtime_error("Xvfb did not start");
    // Cuts the number at the line end, so "7\n" gives ":7". The zeroed buffer, read one byte
    // short, keeps the text terminated for strcspn.
    name_ = ":" + std::string(number, std::strcspn(number, "\n"));
}

namespace {

/// The id of the top-level window titled `title`.
std::optional<std::string> find_window(const XvfbDisplay& display, const std::string& title) {
    const auto tree =
        collectors::run_command("xwininfo", {"-display", display.name(), "-root", "-tree"});
    if (!tree)
        return std::nullopt;
    // Group 1 is the id and group 2 the title. The pattern itself contains a parenthesis followed
    // by a quote, which would end a raw string without the "re" delimiter.
    const std::regex line(R"re((0x[0-9a-f]+) "([^"]*)":)re");
    // When several windows share the title, the first one listed is taken.
    for (std::sregex_iterator match(tree->begin(), tree->end(), line), end; match != end; ++match) {
        if ((*match)[2] == title)
            return (*match)[1];
    }
    return std::nullopt;
}

/// The window's size once it is mapped and shown.
std::optional<std::pair<int, int>> shown_size(const XvfbDisplay& display, const std::string& id) {
    const auto info = collectors::run_command("xwininfo", {"-display", display.name(), "-id", id});
    std::smatch width;
    std::smatch height;
    // The size counts only when the window is viewable, so an unmapped window that already has a
    // width and height gives nothing.
    if (!info || info->find("Map State: IsViewable") == std::string::npos ||
        !std::regex_search(*info, width, std::regex(R"(Width: (\d+))")) ||
        !std::regex_search(*info, height, std::regex(R"(Height: (\d+))")))
        return std::nullopt;
    return std::pair{std::stoi(width[1]), std::stoi(height[1])};
}

// For "program specified minimum size: 400 by 300" the result is {400, 300}.
std::optional<std::pair<int, int>> minimum_size(const XvfbDisplay& display, const std::string& id) {
    const auto hints = window_property(display, id, "WM_NORMAL_HINTS");
    std::smatch match;
    if (!hints ||
        !std::regex_search(*hints, match,
                           std::regex(R"(program specified minimum size: (\d+) by (\d+))")))
        return std::nullopt;
    return std::pair{std::stoi(match[1]), std::stoi(match[2])};
}

}  // namespace

std::optional<std::string> window_property(const XvfbDisplay& display, const std::string& id,
                                           const std::string& name) {
    auto property = collectors::run_command("xprop", {"-display", display.name(), "-id", id, name});
    // xprop reports an unset property in its output text, so a reply alone does not show that the
    // property exists.
    if (!property || property->find("not found") != std::string::npos)
        return std::nullopt;
    return property;
}

std::optional<XWindow> wait_for_window(const XvfbDisplay& display, const std::string& title,
                                       std::pair<int, int> size) {
    std::optional<XWindow> window;
    // GTK maps the window at 1 x 1 and then sets its size and size hints, not always at once.
    const auto settled = [&] {
        const auto id = find_window(display, title);
        const auto shown = id ? shown_size(display, *id) : std::nullopt;
        // Returning before the assignment below keeps the first 1 x 1 state from being handed out
        // as the window last seen.
        if (!shown || *shown == std::pair(1, 1))
            return false;
        // Stored even when the size is not yet the wanted one: if 800 x 600 is awaited and the
        // window stays at 640 x 480, the caller gets 640 x 480 after the limit.
        window = XWindow{*id, shown->first, shown->second, minimum_size(display, *id)};
        return *shown == size && window->minimum_size.has_value();
    };
    eventually(settled, std::chrono::seconds(60));
    return window;
}

}  // namespace tolvane::testing
