// The real program's own window on a private X server: its sizes, its icon, its first frame.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "config/build_settings.hpp"
#include "support/child_process.hpp"
#include "support/wait.hpp"
#include "window_program.hpp"
#include "x_client.hpp"

namespace tolvane::testing {
namespace {

// Follows one start of the program from its window to its log: the sizes, the first three lines,
// then the update check that has to fail at the proxy. The argument with quotes in it shows that
// the log escapes them.
TEST_F(WindowTest, ProgramOpensItsWindowAtTheConfiguredSizes) {
    ChildProcess program({TOLVANE_PROGRAM, "--first", "two \"words\""},
                         window_environment(*display_, home_, proxy_));

    const auto window = wait_for_window(*display_, "Tolvane Diagnostic", {1024, 768});
    ASSERT_TRUE(window) << program.output();
    EXPECT_EQ(window->width, 1024);
    EXPECT_EQ(window->height, 768);
    EXPECT_EQ(window->minimum_size, std::pair(800, 600));

    const auto lines = program.lines();
    // Stops here if there are fewer lines, as the checks below index the first three.
    ASSERT_GE(lines.size(), 3u);
    // The program's path is a macro, so the raw string is closed and reopened around it. The line
    // must end in the path, "--first" and "two \"words\"" as a bracketed list.
    EXPECT_THAT(lines[0], ::testing::EndsWith(R"(INFO  tolvane_diagnostic] Starting Tolvane )"
                                              R"(Diagnostic, args: [")" TOLVANE_PROGRAM
                                              R"(", "--first", "two \"words\""])"));
    // The minor and patch numbers are left open because they depend on the libraries installed.
    EXPECT_THAT(lines[1], ::testing::ContainsRegex(
                              R"(INFO  tolvane_diagnostic\] Running the desktop application on )"
                              R"(GTK 4\.[0-9]+\.[0-9]+ with WebKitGTK 2\.[0-9]+\.[0-9]+$)"));
    EXPECT_THAT(lines[2], ::testing::EndsWith("INFO  tolvane_diagnostic_lib] Initialising the GTK "
                                              "application with its WebKitGTK web view"));

    // The setup hook starts the update check, which fails at the refusing proxy.
    const auto failed = program.wait_for_line(
        [](std::string_view line) { return line.find("updater: check failed (") != line.npos; },
        PAGE_LIMIT);
    ASSERT_TRUE(failed) << program.output();
    EXPECT_THAT(*failed, ::testing::HasSubstr(fmt::format(
                             " WARN  tolvane_diagnostic_lib] updater: check failed (request to {} "
                             "failed: ",
                             config::UPDATE_ENDPOINT)));
    // The proxy's own port in the message shows that the request went there and not to the
    // endpoint itself.
    EXPECT_THAT(*failed, ::testing::HasSubstr(fmt::format("127.0.0.1 port {}", proxy_.port())));
    const auto all = program.lines();
    const auto checking = std::ranges::find_if(all, [](const std::string& line) {
        return line.ends_with(
            "INFO  tolvane_diagnostic_lib] updater: checking for updates on startup");
    });
    // Both iterators point into the same copy of the lines, so they can be compared. If the
    // starting line is missing, find_if gives the end and this fails too.
    EXPECT_LT(checking, std::ranges::find(all, *failed)) << program.output();
}

TEST_F(WindowTest, WindowCarriesTheProgramsIcon) {
    ChildProcess program({TOLVANE_PROGRAM}, window_environment(*display_, home_, proxy_));

    const auto window = wait_for_window(*display_, "Tolvane Diagnostic", {1024, 768});
    ASSERT_TRUE(window) << program.output();
    std::optional<std::string> icon;
    // The property may not be there yet when the window is found, so it is read repeatedly. The
    // result of the wait is not needed: an icon that never came is still empty below and fails the
    // match.
    eventually([&] {
        icon = window_property(*display_, window->id, "_NET_WM_ICON");
        return icon.has_value();
    });
    EXPECT_THAT(icon, ::testing::Optional(::testing::HasSubstr("Icon (32 x 32):")))
        << program.output();
}

/// Whether the pixel reads as light: the window's light theme, or the page's light text.
bool light(std::uint32_t pixel) {
    const auto channel = [pixel](int shift) { return (pixel >> shift) & 0xff; };
    // True when the three channels average more than 128, as a sum above 384. White gives 765 and
    // is light; 0x808080 gives exactly 384 and is not.
    return channel(16) + channel(8) + channel(0) > 3 * 0x80;
}

TEST_F(WindowTest, WindowShowsThePagesBackgroundFromItsFirstFrame) {
    ChildProcess program({TOLVANE_PROGRAM}, window_environment(*display_, home_, proxy_));
    XClient screen(*display_);

    // Every frame of the window from its first until the page's light text shows on its dark
    // background.
    std::vector<WindowImage> frames;
    // Each poll keeps the first window image of at least 100 by 100 pixels and skips smaller ones.
    // Polling ends when the corner is dark and some pixel is light. A black, undrawn frame has no
    // light pixel and a white one has a light corner, so both are kept and polling goes on.
    const bool painted = eventually(
        [&] {
            for (const auto& id : screen.mapped_windows()) {
                auto frame = screen.image(id);
                if (!frame || frame->width < 100 || frame->height < 100)
                    continue;
                frames.push_back(std::move(*frame));
                const auto& last = frames.back();
                return !light(last.at(4, 4)) && std::ranges::any_of(last.pixels, light);
            }
            return false;
        },
        PAGE_LIMIT);
    ASSERT_TRUE(painted) << program.output();
    // The page leaves its background at the window's corners. Black is the X server's own, before
    // the program has drawn anything.
    const auto& page = frames.back();
    // The last frame is the one that ended the wait, so its corner gives the page's colour and the
    // list cannot be empty.
    const std::uint32_t background = page.at(4, 4);
    constexpr std::uint32_t UNDRAWN = 0x000000;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto& frame = frames[i];
        // Points four pixels in from each edge: at a width of 1024, x is 4 and 1019. The minimum
        // frame size above keeps the subtractions in range.
        const auto corners = {frame.at(4, 4), frame.at(frame.width - 5, 4),
                              frame.at(4, frame.height - 5),
                              frame.at(frame.width - 5, frame.height - 5)};
        for (const auto pixel : corners) {
            // An expectation rather than an assertion, so one run reports each wrong corner in
            // each frame and still saves the image below.
            EXPECT_THAT(pixel, ::testing::AnyOf(background, UNDRAWN))
                << fmt::format("frame {} of {}: {:06x}, the page's {:06x}", i + 1, frames.size(),
                               pixel, background);
        }
    }
    page.save_png(std::filesystem::path(TOLVANE_TEST_OUTPUT) / "window" / "first-paint.png");
}

}  // namespace
}  // namespace tolvane::testing
