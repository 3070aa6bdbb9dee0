// The real program in a real window on a private X server: the window, the page served from the
// embedded assets, the bridge between them and the run's events reaching the page.
#include <fcntl.h>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "config/build_settings.hpp"
#include "default_url_handler.hpp"
#include "navigation_probe_plugin.hpp"
#include "probe_plugin.hpp"
#include "support/child_process.hpp"
#include "support/files.hpp"
#include "support/fixtures.hpp"
#include "support/python_peer.hpp"
#include "support/refusing_port.hpp"
#include "support/scoped_env.hpp"
#include "support/wait.hpp"
#include "trust_probe_plugin.hpp"
#include "window_program.hpp"
#include "x_client.hpp"

namespace tolvane::testing {
namespace {

using namespace std::chrono_literals;

TEST_F(WindowTest, ProgramOpensItsWindowAtTheConfiguredSizes) {
    ChildProcess program({TOLVANE_PROGRAM, "--first", "two \"words\""},
                         window_environment(*display_, home_, proxy_));

    const auto window = wait_for_window(*display_, "Tolvane Diagnostic", {1024, 768});
    ASSERT_TRUE(window) << program.output();
    EXPECT_EQ(window->width, 1024);
    EXPECT_EQ(window->height, 768);
    EXPECT_EQ(window->minimum_size, std::pair(800, 600));

    const auto lines = program.lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_THAT(lines[0], ::testing::EndsWith(R"(INFO  tolvane_diagnostic] Starting Tolvane )"
                                              R"(Diagnostic, args: [")" TOLVANE_PROGRAM
                                              R"(", "--first", "two \"words\""])"));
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
    EXPECT_THAT(*failed, ::testing::HasSubstr(fmt::format("127.0.0.1 port {}", proxy_.port())));
    const auto all = program.lines();
    const auto checking = std::ranges::find_if(all, [](const std::string& line) {
        return line.ends_with(
            "INFO  tolvane_diagnostic_lib] updater: checking for updates on startup");
    });
    EXPECT_LT(checking, std::ranges::find(all, *failed)) << program.output();
}

TEST_F(WindowTest, WindowCarriesTheProgramsIcon) {
    ChildProcess program({TOLVANE_PROGRAM}, window_environment(*display_, home_, proxy_));

    const auto window = wait_for_window(*display_, "Tolvane Diagnostic", {1024, 768});
    ASSERT_TRUE(window) << program.output();
    std::optional<std::string> icon;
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
    return channel(16) + channel(8) + channel(0) > 3 * 0x80;
}

TEST_F(WindowTest, WindowShowsThePagesBackgroundFromItsFirstFrame) {
    ChildProcess program({TOLVANE_PROGRAM}, window_environment(*display_, home_, proxy_));
    XClient screen(*display_);

    // Every frame of the window from its first until the page's light text shows on its dark
    // background.
    std::vector<WindowImage> frames;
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
    const std::uint32_t background = page.at(4, 4);
    constexpr std::uint32_t UNDRAWN = 0x000000;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto& frame = frames[i];
        const auto corners = {frame.at(4, 4), frame.at(frame.width - 5, 4),
                              frame.at(4, frame.height - 5),
                              frame.at(frame.width - 5, frame.height - 5)};
        for (const auto pixel : corners) {
            EXPECT_THAT(pixel, ::testing::AnyOf(background, UNDRAWN))
                << fmt::format("frame {} of {}: {:06x}, the page's {:06x}", i + 1, frames.size(),
                               pixel, background);
        }
    }
    page.save_png(std::filesystem::path(TOLVANE_TEST_OUTPUT) / "window" / "first-paint.png");
}

/// The gated launchctl holds the collection until the gate, a FIFO, is opened for writing.
class CollectionGate {
  public:
    CollectionGate() {
        if (::mkfifo(path().c_str(), 0600) != 0)
            throw std::runtime_error("mkfifo failed");
    }
    ~CollectionGate() {
        // Never leave the stand-in blocked behind a failed test.
        if (!opened_)
            eventually([this] { return try_open(); }, 2s);
    }

    std::string path() const { return (dir_.path() / "gate").string(); }

    /// Opens the gate once the stand-in waits at it.
    bool open() {
        return opened_ = eventually([this] { return try_open(); }, WAIT_LIMIT);
    }

  private:
    bool try_open() const {
        const int fd = ::open(path().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        ::close(fd);
        return true;
    }

    TempDir dir_;
    bool opened_ = false;
};

/// The probe program's environment for a page showing the page tests' sample reports: the run's
/// own report waits behind `gate`.
std::map<std::string, std::string> sample_report_environment(const XvfbDisplay& display,
                                                             const TempDir& home,
                                                             const RefusingPort& proxy,
                                                             const CollectionGate& gate) {
    auto environment = window_environment(display, home, proxy);
    environment["PATH"] = fixture_path("host/gated").string() + ":" + std::getenv("PATH");
    environment["TOLVANE_TEST_GATE"] = gate.path();
    environment["TOLVANE_TEST_PAGE_FIXTURES"] = TOLVANE_PAGE_FIXTURES;
    return environment;
}

TEST_F(WindowTest, PageTalksToTheHostThroughTheBridge) {
    CollectionGate gate;
    DefaultUrlHandler url_handler;
    auto environment = window_environment(*display_, home_, proxy_);
    for (const auto& [name, value] : url_handler.environment())
        environment[name] = value;
    environment["PATH"] = fixture_path("host/gated").string() + ":" + std::getenv("PATH");
    environment["TOLVANE_TEST_GATE"] = gate.path();
    ChildProcess program({TOLVANE_PROBE_PROGRAM}, environment);

    ASSERT_TRUE(program.wait_for_line(probe_step("listening"), PAGE_LIMIT)) << program.output();
    ASSERT_TRUE(gate.open());
    // The report comes once the collection is let through; every listener receives it.
    for (const std::string listener : {"first", "second"}) {
        const auto delivery =
            program.wait_for_line(probe_step("event", "listener", listener), PAGE_LIMIT);
        ASSERT_TRUE(delivery) << program.output();
        const auto record = probe_record(*delivery);
        EXPECT_EQ(record->at("event"), "diagnostic-report");
        EXPECT_EQ(record->at("payload"), "object");
    }

    // The page shows the session card and the report in its tabs.
    const auto shown = program.wait_for_line(probe_step("shown"), PAGE_LIMIT);
    ASSERT_TRUE(shown) << program.output();
    const auto view = probe_record(*shown);
    EXPECT_EQ(view->at("supportCode"), true);
    EXPECT_EQ(view->at("hostname"), true);
    EXPECT_EQ(view->at("tabs"), nlohmann::json({"System", "Hardware", "Network", "Video",
                                                "Services", "VPN", "Security", "Printing"}));

    // Links opened in a new window go to the desktop's default handler.
    EXPECT_TRUE(eventually([&] { return url_handler.opened().size() == 2; }));
    EXPECT_THAT(url_handler.opened(),
                ::testing::UnorderedElementsAre("https://example.com/new-window",
                                                "mailto:probe@example.com"));

    std::map<std::string, nlohmann::json> calls;
    std::optional<nlohmann::json> loaded;
    std::optional<nlohmann::json> fetched;
    for (const auto& line : program.lines()) {
        EXPECT_FALSE(is_console_error(line)) << line;
        const auto record = probe_record(line);
        if (!record)
            continue;
        if (record->at("step") == "call")
            calls[record->at("name")] = *record;
        if (record->at("step") == "loaded")
            loaded = record;
        if (record->at("step") == "fetch")
            fetched = record;
    }

    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->at("url"), "tolvane://localhost/index.html");
    EXPECT_EQ(loaded->at("title"), "Tolvane Diagnostic");
    EXPECT_EQ(loaded->at("rendered"), true);

    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->at("status"), 200);
    EXPECT_EQ(fetched->at("contentType"), "text/javascript");
    EXPECT_EQ(fetched->at("allowOrigin"), "tolvane://localhost");

    const std::map<std::string, std::string> rejections = {
        {"unknown", "Command no_such_command not found"},
        {"wrongCase", "Command Get_current_state not found"},
        {"trailingUnderscore", "Command get_current_state_ not found"},
        {"badEventName",
         "invalid args `event` for command `plugin:event|listen`: event names may hold only "
         "letters, digits and `-`, `/`, `:`, `_`"},
        {"setTitle", "Command plugin:window|set_title not allowed on window main"},
        {"updater", "Command plugin:updater|check not allowed on window main"},
        {"notImplemented", "Command plugin:app|version is not implemented by this host"},
        {"missingArgs",
         "invalid args `args` for command `run_privileged_command`: command "
         "run_privileged_command missing required key args"},
        {"numberInArgs",
         "invalid args `args` for command `run_privileged_command`: invalid type: integer `1`, "
         "expected a string"},
        {"fileUrl", "Not allowed to open url file:///etc/passwd"},
    };
    for (const auto& [name, text] : rejections) {
        ASSERT_TRUE(calls.contains(name)) << name;
        EXPECT_EQ(calls[name].at("ok"), false) << name;
        EXPECT_EQ(calls[name].value("error", ""), text) << name;
    }
    EXPECT_EQ(calls["listen"].at("ok"), true);
    EXPECT_EQ(calls["listen"].at("value"), 1000);
    ASSERT_EQ(calls["state"].at("ok"), true) << calls["state"];
    const auto& state = calls["state"].at("value");
    std::vector<std::string> members;
    for (const auto& [key, value] : state.items())
        members.push_back(key);
    EXPECT_THAT(members, ::testing::UnorderedElementsAre("report", "status", "session",
                                                         "connection_status", "error"));
    EXPECT_EQ(state.at("status").at("phase"), "collecting");
}

TEST_F(WindowTest, TablesHoldALongReportInTheWindowsOwnWebView) {
    // The run's own report waits behind the gate, so the page shows only the long one.
    CollectionGate gate;
    ChildProcess program({TOLVANE_PROBE_PROGRAM},
                         sample_report_environment(*display_, home_, proxy_, gate));

    const auto line = program.wait_for_line(probe_step("layout"), PAGE_LIMIT);
    ASSERT_TRUE(line) << program.output();
    const auto layout = *probe_record(*line);
    const auto& tables = layout.at("tables");
    EXPECT_EQ(tables.size(), 4u);
    for (const auto& [tab, boxes] : tables.items()) {
        EXPECT_FALSE(boxes.empty()) << tab;
        for (const auto& box : boxes)
            EXPECT_LE(box.at("inside").get<double>(), box.at("visible").get<double>() + 1)
                << tab << box;
    }
    const auto& rows = layout.at("serviceRows");
    EXPECT_EQ(rows.size(), 12u);
    for (const auto& row : rows) {
        EXPECT_EQ(row.at("height"), 28) << row;
        for (const auto& cell : row.at("cells"))
            EXPECT_EQ(cell, nlohmann::json({{"cut", true}, {"whole", true}})) << row;
    }
    EXPECT_EQ(layout.at("mono"),
              "ui-monospace, SFMono-Regular, Menlo, Monaco, Consolas, monospace");
    EXPECT_NEAR(layout.at("sortHead").at("fromHeadsEdge").get<double>(), 8, 0.5)
        << layout.at("sortHead");
    EXPECT_GE(layout.at("sortHead").at("inside").get<double>(), 2) << layout.at("sortHead");
}

/// Matches the probe's record of `step` at the window's `width` whose `key` is `value`.
auto probe_step_at(std::string step, int width, std::string key, std::string value) {
    return [=](std::string_view line) {
        const auto record = probe_record(line);
        return record && record->at("step") == step && record->value("width", 0) == width &&
               record->value(key, "") == value;
    };
}

TEST_F(WindowTest, IdentifiersStayWholeBesideLongTextsAt1024And800Pixels) {
    // The run's own report waits behind the gate, so the page shows only the probe's.
    CollectionGate gate;
    ChildProcess program({TOLVANE_PROBE_PROGRAM},
                         sample_report_environment(*display_, home_, proxy_, gate));
    const auto window = wait_for_window(*display_, "Tolvane Diagnostic", {1024, 768});
    ASSERT_TRUE(window) << program.output();
    XClient screen(*display_);

    for (const int width : {1024, 800}) {
        screen.resize(window->id, width, 768);
        for (const std::string name : {"ordinary", "crowded"}) {
            const auto line =
                program.wait_for_line(probe_step_at("lines", width, "report", name), PAGE_LIMIT);
            ASSERT_TRUE(line) << program.output();
            const auto round = *probe_record(*line);
            EXPECT_EQ(round.at("broken"), nlohmann::json::array()) << name << " at " << width;
            EXPECT_GE(round.at("checked").get<int>(), 30) << name << " at " << width;
            for (const auto& table : round.at("tables")) {
                EXPECT_LE(table.at("inside").get<double>(), table.at("visible").get<double>() + 1)
                    << name << " at " << width << ": " << table.at("heads");
                for (const auto& value : table.at("values")) {
                    if (value.at("length") > 300) {
                        EXPECT_GT(value.at("lines"), 1) << value;
                    }
                }
            }
        }
        for (const std::string tab : {"Hardware", "Network"}) {
            ASSERT_TRUE(
                program.wait_for_line(probe_step_at("posed", width, "tab", tab), PAGE_LIMIT))
                << program.output();
            const auto shot = screen.settled_image(window->id);
            ASSERT_TRUE(shot);
            shot->save_png(std::filesystem::path(TOLVANE_TEST_OUTPUT) / "window" /
                           fmt::format("crowded-{}-{}.png", tab, width));
            screen.press("F8");
        }
    }
}

/// The real program with the focus probe on one tab of a sample report, worked from the keyboard.
class KeyboardTest : public WindowTest {
  protected:
    /// Starts the program on `tab` and waits for its page to be ready for keys.
    void start(const std::string& tab) {
        auto environment = sample_report_environment(*display_, home_, proxy_, gate_);
        environment["TOLVANE_TEST_FOCUS_TAB"] = tab;
        program_.emplace(std::vector<std::string>{TOLVANE_PROBE_PROGRAM}, environment);
        keys_.emplace(*display_);
        ASSERT_TRUE(program_->wait_for_line(probe_step("ready"), PAGE_LIMIT)) << program_->output();
    }

    /// Presses the key and returns where the focus lands: the first element focused after the
    /// press, or nothing when no element has the focus within a while.
    std::optional<std::string> press(const std::string& key, bool shift = false) {
        keys_->press(key, shift);
        for (;;) {
            const auto line = program_->wait_for_line(
                [this](std::string_view text) {
                    const auto record = probe_record(text);
                    return record && record->at("step") == "focus" &&
                           record->at("count") == moves_ + 1;
                },
                std::chrono::seconds(5));
            if (!line)
                return std::nullopt;
            ++moves_;
            const auto at = probe_record(*line)->at("at");
            if (!at.is_null())
                return at.get<std::string>();
        }
    }

    /// Presses Tab from nothing focused until the focus comes back to the first stop; the stops
    /// in order, the last one being where Tab led back to the first. Fails the test when the focus
    /// is lost on the way.
    std::vector<std::string> tab_round() {
        std::vector<std::string> stops;
        for (int presses = 0; presses < 60; ++presses) {
            const auto at = press("Tab");
            EXPECT_TRUE(at) << "the focus was lost after " << ::testing::PrintToString(stops)
                            << "\n"
                            << program_->output();
            if (!at || (!stops.empty() && *at == stops.front()))
                return stops;
            stops.push_back(*at);
        }
        ADD_FAILURE() << "Tab never came back to the first stop";
        return stops;
    }

    CollectionGate gate_;
    std::optional<ChildProcess> program_;
    std::optional<XClient> keys_;
    int moves_ = 0;
};

TEST_F(KeyboardTest, TabPastTheLastControlOfTheSystemTabComesBackToTheFirst) {
    start("System");
    if (HasFatalFailure())
        return;
    const auto stops = tab_round();
    ASSERT_GE(stops.size(), 3u);
    EXPECT_EQ(stops.back(), "button:1d 2h 3m");
    // Shift+Tab from the first control goes to the last, and on back from there.
    EXPECT_EQ(press("Tab", true), stops.back());
    EXPECT_EQ(press("Tab", true), stops[stops.size() - 2]);
    EXPECT_EQ(press("Tab"), stops.back());
    EXPECT_EQ(press("Tab"), stops.front());
}

TEST_F(KeyboardTest, TabPastTheServicesTablesLastHeaderComesBackToTheFirstControl) {
    start("Services");
    if (HasFatalFailure())
        return;
    const auto stops = tab_round();
    ASSERT_GE(stops.size(), 3u);
    EXPECT_EQ(stops.back(), "button:Description");
    EXPECT_EQ(press("Tab", true), stops.back()) << program_->output();
}

/// Matches a line holding `text`.
auto line_with(std::string text) {
    return [text = std::move(text)](std::string_view line) {
        return line.find(text) != std::string_view::npos;
    };
}

constexpr std::string_view REFUSED_MESSAGE =
    "WARN  tolvane_diagnostic_lib::host] bridge: refused a message that does not come from the "
    "current page's bridge";

TEST_F(WindowTest, ANavigationTheWebViewNeverShowsLeavesThePageItsBridge) {
    auto environment = window_environment(*display_, home_, proxy_);
    environment["TOLVANE_TEST_UNSHOWN_NAVIGATION"] = "1";
    ChildProcess program({TOLVANE_PROBE_PROGRAM}, environment);

    // A refused call would never be answered: its warning ends the wait at once.
    const auto outcome = program.wait_for_line(
        [](std::string_view line) {
            return probe_step("after-failed-load")(line) || line.contains(REFUSED_MESSAGE);
        },
        PAGE_LIMIT);
    ASSERT_TRUE(outcome) << program.output();
    const auto call = probe_record(*outcome);
    ASSERT_TRUE(call) << *outcome;
    EXPECT_EQ(call->at("ok"), true) << *call;

    std::vector<nlohmann::json> loads;
    std::vector<nlohmann::json> failures;
    for (const auto& line : program.lines()) {
        EXPECT_THAT(line, ::testing::Not(::testing::HasSubstr(REFUSED_MESSAGE)));
        if (probe_step("loaded")(line))
            loads.push_back(*probe_record(line));
        if (probe_step("load-failed")(line))
            failures.push_back(*probe_record(line));
    }
    // The page stayed: it loaded once, and the load that left it failed without a page of its own.
    ASSERT_EQ(loads.size(), 1u) << program.output();
    EXPECT_EQ(loads[0].at("url"), "tolvane://localhost/index.html");
    ASSERT_EQ(failures.size(), 1u) << program.output();
    EXPECT_EQ(failures[0].at("uri"), UNSHOWN_ADDRESS) << failures[0];
}

/// The trust probe's program, with a recording osascript and a loopback server of foreign pages.
class TrustTest : public WindowTest {
  protected:
    void start(bool break_navigation_policy) {
        write_file(pages_.path() / "frame.html", attack_frame_page("frame-http"));
        write_file(pages_.path() / "top.html", attack_top_page());
        foreign_.emplace(fixture_path("host/foreign_pages.py"),
                         std::vector<std::string>{pages_.path().string()});
        origin_ = fmt::format("http://127.0.0.1:{}", foreign_->port());
        auto environment = window_environment(*display_, home_, proxy_);
        environment["PATH"] = fixture_path("host/recording").string() + ":" + std::getenv("PATH");
        environment["TOLVANE_TEST_OSASCRIPT_RECORD"] = record().string();
        environment["TOLVANE_TEST_FOREIGN_ORIGIN"] = origin_;
        if (break_navigation_policy)
            environment["TOLVANE_TEST_BREAK_NAVIGATION_POLICY"] = "1";
        // A loopback page let through loads for real, not at the refusing proxy.
        environment["no_proxy"] = environment["NO_PROXY"] = "127.0.0.1";
        program_.emplace(std::vector<std::string>{TOLVANE_PROBE_PROGRAM}, environment);
    }

    std::filesystem::path record() const { return records_.path() / "osascript.jsonl"; }

    /// The probe's records of `step`.
    std::vector<nlohmann::json> records(std::string_view step) const {
        std::vector<nlohmann::json> found;
        for (const auto& line : program_->lines()) {
            if (auto record = probe_record(line); record && record->at("step") == step)
                found.push_back(std::move(*record));
        }
        return found;
    }

    /// The requests the foreign server has answered so far.
    std::vector<std::string> requests() {
        auto lines = foreign_->process().lines();
        std::erase_if(lines, [](const std::string& line) { return !line.starts_with("GET "); });
        return lines;
    }

    std::size_t count_lines(std::string_view text) const {
        return std::ranges::count_if(program_->lines(), line_with(std::string(text)));
    }

    /// How many messages the host has refused, each with a warning.
    std::size_t refused_messages() const { return count_lines(REFUSED_MESSAGE); }

    /// What the page's own calls do and what the recording osascript was asked to run: the
    /// page's two own calls, nothing else.
    void expect_only_the_pages_own_calls_ran() {
        const auto own = records("own");
        ASSERT_EQ(own.size(), 2u) << program_->output();
        for (const auto& call : own) {
            EXPECT_EQ(call.at("ok"), true) << call;
            EXPECT_EQ(call.value("value", ""), "recorded\n") << call;
        }
        const auto undecodable = records("undecodable");
        ASSERT_EQ(undecodable.size(), 1u);
        EXPECT_EQ(undecodable[0].at("ok"), false);
        EXPECT_THAT(undecodable[0].value("error", ""),
                    ::testing::AllOf(::testing::StartsWith("The call cannot be decoded: "),
                                     ::testing::HasSubstr("surrogate U+D800..U+DBFF")));

        const auto script = [](std::string_view marker) {
            return nlohmann::json::array(
                {"-e", fmt::format(R"(do shell script "echo {}" with administrator privileges)",
                                   marker)});
        };
        std::vector<nlohmann::json> ran;
        for (const auto& line : read_lines(record()))
            ran.push_back(nlohmann::json::parse(line));
        EXPECT_THAT(ran, ::testing::ElementsAre(script("own-first"), script("own-second")));
        EXPECT_EQ(count_lines("run_privileged_command: cmd="), 2u) << program_->output();
    }

    TempDir pages_;
    TempDir records_;
    std::optional<PythonPeer> foreign_;
    std::string origin_;
    std::optional<ChildProcess> program_;
};

TEST_F(TrustTest, NoFrameOrForeignPageLoadsAndNoPreviousLoadReachesTheHost) {
    start(false);
    ASSERT_TRUE(program_->wait_for_line(line_with("navigation: refused " + origin_ + "/top.html"),
                                        PAGE_LIMIT))
        << program_->output();

    // Every frame was refused before it loaded, and the foreign server never saw a request.
    EXPECT_EQ(count_lines("WARN  tolvane_diagnostic_lib::host] navigation: refused data:text/html,"
                          "%3C!doctype%20html%3E"),
              1u);
    EXPECT_EQ(count_lines("navigation: refused " + origin_ + "/frame.html"), 1u);
    EXPECT_EQ(count_lines("navigation: refused about:srcdoc"), 1u);
    EXPECT_THAT(requests(), ::testing::IsEmpty());
    // While leaving, the first load's page reaches the host neither through its bridge, which
    // sends nothing once the page hides, nor straight through the handler without the proof.
    const auto through_bridge = records("pagehide-bridge");
    ASSERT_EQ(through_bridge.size(), 1u) << program_->output();
    EXPECT_EQ(through_bridge[0].at("ok"), false);
    EXPECT_EQ(through_bridge[0].value("error", ""),
              "The page is being left: the call was not sent");
    EXPECT_GE(refused_messages(), 1u) << program_->output();
    expect_only_the_pages_own_calls_ran();
}

TEST_F(TrustTest, FramesAndForeignPagesLetThroughStillCannotReachTheHost) {
    start(true);
    ASSERT_TRUE(program_->wait_for_line(probe_step("navigating"), PAGE_LIMIT))
        << program_->output();

    EXPECT_EQ(count_lines("navigation: refused"), 0u) << program_->output();
    EXPECT_THAT(requests(), ::testing::UnorderedElementsAre("GET /frame.html", "GET /top.html"));
    // Five posts from each of three frames and five from the foreign top page before it leaves.
    // The posts from pagehide (one of the first load, five of the foreign page) come from a page
    // whose web process is being swapped for the next one's, which may drop them.
    EXPECT_GE(refused_messages(), 20u) << program_->output();
    expect_only_the_pages_own_calls_ran();
}

}  // namespace
}  // namespace tolvane::testing
