// The page served from the embedded assets in the real window, talking to the host through the
// bridge, and the run's events reaching it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "collection_gate.hpp"
#include "default_url_handler.hpp"
#include "support/child_process.hpp"
#include "support/fixtures.hpp"
#include "support/wait.hpp"
#include "window_program.hpp"

namespace tolvane::testing {
namespace {

// The order of steps matters: the gate holds the run's report back until the page has subscribed,
// and the log is read as a whole only after "shown", by which time the page has already written
// its "loaded", "call" and "fetch" records.
TEST_F(WindowTest, PageTalksToTheHostThroughTheBridge) {
    CollectionGate gate;
    DefaultUrlHandler url_handler;
    auto environment = window_environment(*display_, home_, proxy_);
    for (const auto& [name, value] : url_handler.environment())
        environment[name] = value;
    // The fixture directory goes first, so its programs are found before others of the same name,
    // while the rest of PATH stays reachable.
    environment["PATH"] = fixture_path("host/gated").string() + ":" + std::getenv("PATH");
    environment["TOLVANE_TEST_GATE"] = gate.path();
    ChildProcess program({TOLVANE_PROBE_PROGRAM}, environment);

    // "listening" is the last record of the page's load handler, written after its listeners are
    // subscribed. Opening the gate any earlier could let the report pass before anyone listens for
    // it.
    ASSERT_TRUE(program.wait_for_line(probe_step("listening"), PAGE_LIMIT)) << program.output();
    ASSERT_TRUE(gate.open());
    // The report comes once the collection is let through; every listener receives it.
    for (const std::string listener : {"first", "second"}) {
        const auto delivery =
            program.wait_for_line(probe_step("event", "listener", listener), PAGE_LIMIT);
        ASSERT_TRUE(delivery) << program.output();
        const auto record = probe_record(*delivery);
        EXPECT_EQ(record->at("event"), "diagnostic-report");
        // This is the probe's `typeof` of the payload, not the payload itself. The hostname check
        // below reads into the report's contents.
        EXPECT_EQ(record->at("payload"), "object");
    }

    // The page shows the session card and the report in its tabs.
    const auto shown = program.wait_for_line(probe_step("shown"), PAGE_LIMIT);
    // The probe writes this record even if no tab appears before its own deadline, so a page
    // without tabs fails at the tab comparison rather than here.
    ASSERT_TRUE(shown) << program.output();
    const auto view = probe_record(*shown);
    EXPECT_EQ(view->at("supportCode"), true);
    EXPECT_EQ(view->at("hostname"), true);
    // Both sides are JSON arrays, so the order of the tabs counts as well as their names.
    EXPECT_EQ(view->at("tabs"), nlohmann::json({"System", "Hardware", "Network", "Video",
                                                "Services", "VPN", "Security", "Printing"}));

    // Links opened in a new window go to the desktop's default handler.
    EXPECT_TRUE(eventually([&] { return url_handler.opened().size() == 2; }));
    // The comparison takes the links in either order, but a third opened address would fail it.
    EXPECT_THAT(url_handler.opened(),
                ::testing::UnorderedElementsAre("https://example.com/new-window",
                                                "mailto:probe@example.com"));

    std::map<std::string, nlohmann::json> calls;
    std::optional<nlohmann::json> loaded;
    std::optional<nlohmann::json> fetched;
    for (const auto& line : program.lines()) {
        EXPECT_FALSE(is_console_error(line)) << line;
        // Output that is not a probe record gives nothing here and is skipped, after the console
        // error check has seen it.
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

    // The keys are the names in the probe script's CALLS table. The two calls missing here,
    // "listen" and "state", are meant to succeed and are checked further down.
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
        // Without this stop, `calls[name]` would insert a null entry for a call that was never
        // reported, and `at` would throw on it.
        ASSERT_TRUE(calls.contains(name)) << name;
        EXPECT_EQ(calls[name].at("ok"), false) << name;
        // A call that succeeds carries `value` and no `error`; the empty default turns that into a
        // failed comparison instead of an exception.
        EXPECT_EQ(calls[name].value("error", ""), text) << name;
    }
    EXPECT_EQ(calls["listen"].at("ok"), true);
    // The same number that the probe passed as `handler`.
    EXPECT_EQ(calls["listen"].at("value"), 1000);
    // The probe sends this call with an extra `ignored` argument, so success also shows that
    // unknown arguments do no harm.
    ASSERT_EQ(calls["state"].at("ok"), true) << calls["state"];
    const auto& state = calls["state"].at("value");
    std::vector<std::string> members;
    for (const auto& [key, value] : state.items())
        members.push_back(key);
    EXPECT_THAT(members, ::testing::UnorderedElementsAre("report", "status", "session",
                                                         "connection_status", "error"));
    // The probe makes this call before it reports "listening", hence before the gate opens, so the
    // run is still collecting.
    EXPECT_EQ(state.at("status").at("phase"), "collecting");
}

}  // namespace
}  // namespace tolvane::testing
