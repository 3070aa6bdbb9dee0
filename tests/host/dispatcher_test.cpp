// Who answers a page call, and with what: the grant check, the host's modules, the
// application's own commands and the host's rejection texts.
#include "host/dispatcher.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/event_plugin.hpp"
#include "host/opener_plugin.hpp"
#include "host/updater_plugin.hpp"
#include "recorded_replies.hpp"

namespace tolvane::testing {
namespace {

using nlohmann::json;

// One page call and the single reply it must get. `name` becomes part of the test's name, so it
// must be unique and hold only characters GoogleTest accepts there.
struct Case {
    std::string name;
    std::string command;
    json args;
    std::string window;
    bool ok;
    std::string reply;  // the JSON text the page's promise settles with
};

// Rejections reach the page as JSON strings, so the expected text needs the same quotes and
// escapes: a plain "x" inside a message becomes \"x\".
std::string quoted(const std::string& text) {
    return json(text).dump();
}

// Gives each case a fresh context and the real event and opener modules. The updater module is
// left out, and its commands are still answered with the grant's refusal rather than as
// unimplemented.
class DispatcherTest : public ::testing::TestWithParam<Case> {
  protected:
    // Uses EXPECT_TRUE because GoogleTest's ASSERT macros return from the function, which a
    // constructor does not allow.
    DispatcherTest() {
        plugins_.push_back(host::event_plugin());
        plugins_.push_back(host::opener_plugin());
        for (const auto& plugin : plugins_) {
            EXPECT_TRUE(plugin->setup(context_));
            pointers_.push_back(plugin.get());
        }
    }

    /// The application knows one command, "own_command".
    static bool own_commands(host::Invoke call) {
        // Returning false leaves the call unanswered here, and the dispatcher then rejects it as
        // not found. The comparison is exact, so "Own_command" and "own_command_" both end that
        // way.
        if (call.command != "own_command")
            return false;
        // The responder takes JSON text, so the raw string carries its own quotes.
        call.responder.resolve(R"("handled")");
        return true;
    }

    // Declared first and so destroyed last, after the modules that were set up with it.
    config::ApplicationContext context_;
    std::vector<std::unique_ptr<host::Plugin>> plugins_;
    // Borrowed from `plugins_`, which owns the modules; the pointers stay good when that vector
    // grows, since only the unique_ptrs move.
    std::vector<host::Plugin*> pointers_;
    RecordedReplies replies_;
};

TEST_P(DispatcherTest, AnswersTheCall) {
    const auto& test = GetParam();
    // Built from the same three sources in each case: the grant, the modules and the application's
    // own commands.
    const host::CommandDispatcher dispatcher(context_.grant, pointers_, own_commands);

    dispatcher.dispatch(replies_.call(test.command, test.args, test.window));

    // Read straight after dispatch() without waiting, so a case added here must be one that is
    // answered before dispatch() returns.
    const auto replies = replies_.replies();
    // Exactly one reply: the call is neither left hanging nor settled twice. This has to be an
    // ASSERT, as the lines below index the first reply.
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].ok, test.ok);
    EXPECT_EQ(replies[0].json, test.reply);
}

// An empty object, not a default json, which would be null: the cases using it are calls without
// arguments.
const json NONE = json::object();

// The cases tell the stages apart by their texts. A name without "plugin:" that the application
// declines is "not found"; a module command outside the grant is "not allowed"; a granted one that
// no module handles, such as "plugin:app|version", is "not implemented". Only then do argument
// errors and the URL scope show. Every opener case is a refusal, so running the suite opens no
// link. The "3" that listen and unlisten answer equals the handler number passed in.
INSTANTIATE_TEST_SUITE_P(
    Calls, DispatcherTest,
    ::testing::Values(
        // The application's own commands pass without any grant.
        Case{"OwnCommand", "own_command", NONE, "main", true, R"("handled")"},
        Case{"UnknownName", "no_such_command", NONE, "main", false,
             quoted("Command no_such_command not found")},
        Case{"FirstLetterCapital", "Own_command", NONE, "main", false,
             quoted("Command Own_command not found")},
        Case{"AllCapitals", "OWN_COMMAND", NONE, "main", false,
             quoted("Command OWN_COMMAND not found")},
        Case{"TrailingUnderscore", "own_command_", NONE, "main", false,
             quoted("Command own_command_ not found")},
        Case{"HyphenForUnderscore", "own-command", NONE, "main", false,
             quoted("Command own-command not found")},
        // The event module, as the page's bridge uses it.
        Case{"Listen",
             "plugin:event|listen",
             {{"event", "diagnostic-status"}, {"handler", 3}},
             "main",
             true,
             "3"},
        Case{"Unlisten",
             "plugin:event|unlisten",
             {{"event", "a/b:c_d-1"}, {"handler", 3}},
             "main",
             true,
             "3"},
        Case{"ListenWithoutEvent",
             "plugin:event|listen",
             {{"handler", 3}},
             "main",
             false,
             quoted("invalid args `event` for command `plugin:event|listen`: command "
                    "plugin:event|listen missing required key event")},
        Case{"EventNameWithBlank",
             "plugin:event|listen",
             {{"event", "two words"}, {"handler", 3}},
             "main",
             false,
             quoted("invalid args `event` for command `plugin:event|listen`: event names may "
                    "hold only letters, digits and `-`, `/`, `:`, `_`")},
        Case{"EmptyEventName",
             "plugin:event|listen",
             {{"event", ""}, {"handler", 3}},
             "main",
             false,
             quoted("invalid args `event` for command `plugin:event|listen`: event names may "
                    "hold only letters, digits and `-`, `/`, `:`, `_`")},
        Case{"HandlerNotANumber",
             "plugin:event|listen",
             {{"event", "e"}, {"handler", "x"}},
             "main",
             false,
             quoted("invalid args `handler` for command `plugin:event|listen`: invalid type: "
                    "string \"x\", expected an unsigned integer")},
        Case{"EventNotAText",
             "plugin:event|listen",
             {{"event", 7}, {"handler", 1}},
             "main",
             false,
             quoted("invalid args `event` for command `plugin:event|listen`: invalid type: "
                    "integer `7`, expected a string")},
        // Outside the grant, or on another window: refused before any module sees the call.
        Case{"WindowCommand",
             "plugin:window|set_title",
             {{"value", "x"}},
             "main",
             false,
             quoted("Command plugin:window|set_title not allowed on window main")},
        Case{"UpdaterCheck", "plugin:updater|check", NONE, "main", false,
             quoted("Command plugin:updater|check not allowed on window main")},
        Case{"UpdaterInstall", "plugin:updater|download_and_install", NONE, "main", false,
             quoted("Command plugin:updater|download_and_install not allowed on window main")},
        Case{"OtherWindow",
             "plugin:event|listen",
             {{"event", "e"}, {"handler", 1}},
             "other",
             false,
             quoted("Command plugin:event|listen not allowed on window other")},
        // Granted, but not a command of this host.
        Case{"AppVersion", "plugin:app|version", NONE, "main", false,
             quoted("Command plugin:app|version is not implemented by this host")},
        Case{"RevealItem", "plugin:opener|reveal_item_in_dir", NONE, "main", false,
             quoted("Command plugin:opener|reveal_item_in_dir is not implemented by this host")},
        // The opener's URL scope.
        Case{"FileUrl",
             "plugin:opener|open_url",
             {{"url", "file:///etc/passwd"}},
             "main",
             false,
             quoted("Not allowed to open url file:///etc/passwd")},
        Case{"JavascriptUrl",
             "plugin:opener|open_url",
             {{"url", "javascript:alert(1)"}},
             "main",
             false,
             quoted("Not allowed to open url javascript:alert(1)")},
        Case{"UrlMissing", "plugin:opener|open_url", NONE, "main", false,
             quoted("invalid args `url` for command `plugin:opener|open_url`: command "
                    "plugin:opener|open_url missing required key url")}),
    [](const auto& info) { return info.param.name; });

TEST(UpdaterPluginTest, TakesItsSettingsFromTheConfiguration) {
    config::ApplicationContext context;
    // Each outer pair starts with a string, so nlohmann reads the braces as an object; the braces
    // around the lone address make it an array of one.
    context.config.plugins["updater"] = {{"endpoints", {"https://updates.example/latest.json"}},
                                         {"pubkey", "a2V5"}};
    host::UpdaterPlugin updater;

    // The settings are read only after setup() has succeeded, hence the ASSERT.
    ASSERT_TRUE(updater.setup(context));
    EXPECT_THAT(updater.settings().endpoints,
                ::testing::ElementsAre("https://updates.example/latest.json"));
    EXPECT_EQ(updater.settings().pubkey, "a2V5");
}

// A default context has no "updater" entry. The failure must come back as the result of setup(),
// not as an exception.
TEST(UpdaterPluginTest, RefusesAConfigurationWithoutItsSettings) {
    config::ApplicationContext context;
    host::UpdaterPlugin updater;

    const auto ready = updater.setup(context);

    // error() may be read only when there is no value, so the test stops here otherwise.
    ASSERT_FALSE(ready);
    // Pins only the fixed opening; the detail after the colon is free to change.
    EXPECT_THAT(ready.error(), ::testing::StartsWith("the updater's settings are unusable: "));
}

}  // namespace
}  // namespace tolvane::testing
