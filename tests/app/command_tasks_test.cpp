// The page's two commands as the host hands them over: dispatch by exact name, argument
// decoding with the host's rejection texts, and the answer to the page.
#include "app/command_tasks.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "app/start_up.hpp"
#include "recorded_replies.hpp"
#include "support/fixtures.hpp"
#include "support/scoped_env.hpp"
#include "websocket/test_peer.hpp"

namespace tolvane::testing {
namespace {

using nlohmann::json;

// Gives the JSON string literal for a text, quotes and escapes included, which is the form in
// which replies carry both output and errors.
std::string quoted(const std::string& text) {
    return json(text).dump();
}

// Runs the command tasks on a run time of its own. The file at marker_ does not exist until a
// command creates it, so its presence proves that a command ran. marker_ is built from dir_ and
// must stay declared after it.
class CommandTasksTest : public ::testing::Test {
  protected:
    /// Runs run_privileged_command's task for `args`; its one reply.
    host::InvokeReply run_privileged(json args) {
        run_task(runtime_, app::run_privileged_command_task(
                               replies_.call("run_privileged_command", std::move(args))));
        const auto replies = replies_.replies();
        // ASSERT_EQ cannot be used in a function that returns a value, so a wrong count is only
        // noted here and the next line keeps back() away from an empty vector.
        EXPECT_EQ(replies.size(), 1u);
        return replies.empty() ? host::InvokeReply{} : replies.back();
    }

    // The osascript stand-in runs the decoded command line with sh.
    ScopedPathPrefix osascript_{fixture_path("app").string()};
    TempDir dir_;
    const std::string marker_ = (dir_.path() / "ran").string();
    runtime::Runtime runtime_{2};
    RecordedReplies replies_;
};

// One malformed argument object, with the exact rejection text it must produce; name becomes the
// suffix of the test's name.
struct BadArgs {
    std::string name;
    json args;
    std::string description;
};

// Named in test output by its arguments, not by its bytes.
void PrintTo(const BadArgs& bad, std::ostream* out) {
    *out << bad.args.dump();
}

class BadArgsTest : public CommandTasksTest, public ::testing::WithParamInterface<BadArgs> {};

TEST_P(BadArgsTest, AreRejectedAndNothingRuns) {
    // A copy, because GetParam returns a const reference and the arguments are changed below.
    auto args = GetParam().args;
    // Puts a valid path in front of the bad element, so [1] becomes [marker, 1]. A decoder that
    // ran touch with the arguments read before the error would then create the marker and fail the
    // last check. Cases whose args is missing, a string or an object are left as they are.
    if (args.contains("args") && args["args"].is_array())
        args["args"].insert(args["args"].begin(), marker_);

    const auto reply = run_privileged(args);

    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.json, quoted(GetParam().description));
    EXPECT_FALSE(std::filesystem::exists(marker_));
}

// In nlohmann's brace lists, a list made up only of pairs that begin with a string becomes an
// object, and other lists become arrays: {{"a", 1}} is an object, while {1} is an array. The first
// case has neither key and expects only cmd to be named, which fixes the order of decoding: cmd
// first, then args.
INSTANTIATE_TEST_SUITE_P(
    RunPrivilegedCommand, BadArgsTest,
    ::testing::Values(
        BadArgs{"NoKeys", json::object(),
                "invalid args `cmd` for command `run_privileged_command`: command "
                "run_privileged_command missing required key cmd"},
        BadArgs{"NoArgs",
                {{"cmd", "touch"}},
                "invalid args `args` for command `run_privileged_command`: command "
                "run_privileged_command missing required key args"},
        BadArgs{"NoCmd",
                {{"args", json::array()}},
                "invalid args `cmd` for command `run_privileged_command`: command "
                "run_privileged_command missing required key cmd"},
        BadArgs{"NumberCmd",
                {{"cmd", 5}, {"args", json::array()}},
                "invalid args `cmd` for command `run_privileged_command`: invalid type: integer "
                "`5`, expected a string"},
        BadArgs{"NullCmd",
                {{"cmd", nullptr}, {"args", json::array()}},
                "invalid args `cmd` for command `run_privileged_command`: invalid type: null, "
                "expected a string"},
        BadArgs{"TextArgs",
                {{"cmd", "touch"}, {"args", "-l"}},
                "invalid args `args` for command `run_privileged_command`: invalid type: string "
                "\"-l\", expected a sequence"},
        BadArgs{"ObjectArgs",
                {{"cmd", "touch"}, {"args", {{"a", 1}}}},
                "invalid args `args` for command `run_privileged_command`: invalid type: map, "
                "expected a sequence"},
        BadArgs{"NumberInArgs",
                {{"cmd", "touch"}, {"args", {1}}},
                "invalid args `args` for command `run_privileged_command`: invalid type: integer "
                "`1`, expected a string"},
        BadArgs{"FloatInArgs",
                {{"cmd", "touch"}, {"args", {2.5}}},
                "invalid args `args` for command `run_privileged_command`: invalid type: "
                "floating point `2.5`, expected a string"},
        BadArgs{"BoolInArgs",
                {{"cmd", "touch"}, {"args", {true}}},
                "invalid args `args` for command `run_privileged_command`: invalid type: boolean "
                "`true`, expected a string"}),
    [](const auto& info) { return info.param.name; });

TEST_F(CommandTasksTest, RunPrivilegedCommandAnswersWithTheOutputAsAJsonString) {
    // The unknown key "extra" must not cause a rejection. touch prints nothing, so the answer is
    // the JSON text of an empty string, two quote characters, and not null or an empty reply.
    const auto ran = run_privileged({{"cmd", "touch"}, {"args", {marker_}}, {"extra", 1}});
    EXPECT_TRUE(ran.ok);
    EXPECT_EQ(ran.json, R"("")");
    EXPECT_TRUE(std::filesystem::exists(marker_));
}

TEST_F(CommandTasksTest, RunPrivilegedCommandOutputKeepsItsQuotesAndLineBreaks) {
    // printf receives a"b\n with a backslash and an n, and itself turns those two characters into
    // a line feed. The reply then escapes the quote and the line feed again for JSON.
    const auto printed = run_privileged({{"cmd", "printf"}, {"args", {"a\"b\\n"}}});
    EXPECT_TRUE(printed.ok);
    EXPECT_EQ(printed.json, R"("a\"b\n")");
}

TEST_F(CommandTasksTest, RunPrivilegedCommandFailureRejectsWithTheErrorText) {
    const auto failed = run_privileged({{"cmd", "false"}, {"args", json::array()}});
    EXPECT_FALSE(failed.ok);
    // The reply is parsed first because a rejection is a JSON string too; only the fixed prefix is
    // compared, as the rest comes from the failed call.
    EXPECT_THAT(json::parse(failed.json).get<std::string>(),
                ::testing::StartsWith("Privileged command failed: "));
}

TEST_F(CommandTasksTest, GetCurrentStateIgnoresItsArguments) {
    run_task(runtime_, app::get_current_state_task(
                           replies_.call("get_current_state", {{"unexpected", "key"}})));

    const auto replies = replies_.replies();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_TRUE(replies[0].ok);
    const auto state = json::parse(replies[0].json);
    // This fixture does not reset the process-wide run state, so only the presence of the five
    // keys is checked and not their values.
    EXPECT_TRUE(state.contains("report") && state.contains("status") && state.contains("session") &&
                state.contains("connection_status") && state.contains("error"))
        << replies[0].json;
}

TEST(InvokeHandlerTest, StartsTheCommandAndAnswersTrueAtOnce) {
    RecordedReplies replies;

    EXPECT_TRUE(app::invoke_handler(replies.call("get_current_state", json::object())));

    // The reply can arrive after invoke_handler has returned, so the test polls for it instead of
    // reading the list once.
    ASSERT_TRUE(eventually([&] { return !replies.replies().empty(); }));
    EXPECT_TRUE(replies.replies()[0].ok);
}

TEST(InvokeHandlerTest, AnswersFalseForAnyOtherName) {
    // Near misses in case, underscores and hyphens, then an empty name and a plugin's command: a
    // false answer must leave the responder unused, or the call would be answered twice once the
    // host rejects it.
    for (const auto* name : {"Get_current_state", "GET_CURRENT_STATE", "get_current_state_",
                             "_get_current_state", "get-current-state", "run_Privileged_command",
                             "run_privileged_command_", "", "plugin:event|listen"}) {
        RecordedReplies replies;
        auto call = replies.call(name, json::object());
        const auto kept = call.responder;  // as the host keeps it, to reject the call itself

        EXPECT_FALSE(app::invoke_handler(std::move(call))) << name;
        EXPECT_THAT(replies.replies(), ::testing::IsEmpty()) << name;
    }
}

}  // namespace
}  // namespace tolvane::testing
