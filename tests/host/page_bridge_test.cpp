// The native end of the bridge: messages of the page in, replies and events out as scripts run
// on the main thread.
#include "host/page_bridge.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "host/bridge_script.hpp"
#include "host/dispatcher.hpp"
#include "host/event_plugin.hpp"
#include "host/window_app_handle.hpp"
#include "json/bounded_read.hpp"
#include "json/writer.hpp"
#include "main_context.hpp"
#include "support/log_capture.hpp"

namespace tolvane::testing {
namespace {

using namespace std::chrono_literals;

/// A web view that only notes the scripts it is asked to run.
class ScriptRecorder : public host::WebEngine {
  public:
    void set_page_scripts(const std::vector<std::string>&) override {}
    void set_message_handler(MessageHandler) override {}
    void set_load_started_handler(LoadStartedHandler) override {}
    void set_load_committed_handler(LoadCommittedHandler) override {}
    void navigate(std::string_view) override {}
    void eval(std::string_view script) override { scripts.emplace_back(script); }
    std::string page_uri() const override { return uri; }

    // Tests can change this to place the page outside the app-local origin; those that expect
    // scripts rely on the default.
    std::string uri = "tolvane://localhost/index.html";
    std::vector<std::string> scripts;
};

// Runs a real dispatcher, channel and bridge against the recorder. The order of the members
// matters: the dispatcher is given a raw pointer to the plugin in `events_`, the bridge is given
// the dispatcher and the channel, and the initializer of `proof_` calls `load()` on the finished
// bridge. When the constructor's body attaches the engine, a first load is already committed.
class PageBridgeTest : public ::testing::Test {
  protected:
    PageBridgeTest() { channel_->attach(engine_); }

    /// A message as the bridge of the current load posts it.
    std::string message(std::uint64_t id, std::string_view call) const {
        return fmt::format("{} {} {}", proof_, id, call);
    }

    /// A load whose document is shown: the proof its bridge carries.
    std::string load() {
        // A prepared load has a proof of its own, which counts once committed. The caller must
        // store it in `proof_`, or `message` goes on using the old one.
        auto proof = bridge_.prepare_load();
        bridge_.commit_load();
        return proof;
    }

    /// The scripts run once `count` have arrived (or the bound has passed).
    std::vector<std::string> scripts(std::size_t count) {
        run_main_context_until([&] { return engine_.scripts.size() >= count; }, 5s);
        // Returns everything recorded, not just the first `count`, so an extra script fails the
        // callers' `ElementsAre` as a missing one does.
        return engine_.scripts;
    }

    /// The application answers "echo" with its arguments, drops "drop" unanswered and answers
    /// "twice" twice.
    static bool application(host::Invoke call) {
        if (call.command == "echo") {
            call.responder.resolve(call.args.dump());
        } else if (call.command == "twice") {
            call.responder.resolve("1");
            call.responder.resolve("2");
        } else if (call.command != "drop") {
            // False means the command is unknown here, and the page's call is rejected as not
            // found. "drop" gives true instead: the call is taken, and its responder goes away
            // unused.
            return false;
        }
        return true;
    }

    config::CapabilityGrant grant_;
    std::unique_ptr<host::Plugin> events_ = host::event_plugin();
    host::CommandDispatcher dispatcher_{grant_, {events_.get()}, application};
    ScriptRecorder engine_;
    std::shared_ptr<host::PageChannel> channel_ = std::make_shared<host::PageChannel>();
    host::PageBridge bridge_{dispatcher_, channel_, "main"};
    std::string proof_ = load();
};

TEST_F(PageBridgeTest, RepliesSettleThePagesPromiseWithJsonInAString) {
    // The arguments are dumped as JSON and that text is quoted again as a string, so quotes and
    // backslashes are escaped once more: `a\"b` in the call becomes `a\\\"b` in the script.
    bridge_.on_message(message(7, R"({"cmd":"echo","args":{"text":"a\"b</script>\n"}})"));
    bridge_.on_message(
        message(8, R"({"cmd":"plugin:event|listen","args":{"event":"e","handler":2}})"));
    bridge_.on_message(message(9, R"({"cmd":"missing"})"));

    EXPECT_THAT(
        scripts(3),
        ::testing::ElementsAre(
            R"(window.__TOLVANE_IPC__?.reply(7, true, "{\"text\":\"a\\\"b</script>\\n\"}");)",
            R"(window.__TOLVANE_IPC__?.reply(8, true, "2");)",
            R"(window.__TOLVANE_IPC__?.reply(9, false, "\"Command missing not found\"");)"));
}

TEST_F(PageBridgeTest, ACallOfTheApplicationWithoutArgumentsGetsAnEmptyObject) {
    bridge_.on_message(message(1, R"({"cmd":"echo"})"));

    EXPECT_THAT(scripts(1),
                ::testing::ElementsAre(R"(window.__TOLVANE_IPC__?.reply(1, true, "{}");)"));
}

TEST_F(PageBridgeTest, ACallDroppedUnansweredIsRejectedAndASecondAnswerIsIgnored) {
    bridge_.on_message(message(1, R"({"cmd":"drop"})"));
    bridge_.on_message(message(2, R"({"cmd":"twice"})"));

    EXPECT_THAT(
        scripts(2),
        ::testing::ElementsAre(
            R"(window.__TOLVANE_IPC__?.reply(1, false, "\"Command drop ended without an answer\"");)",
            R"(window.__TOLVANE_IPC__?.reply(2, true, "1");)"));
    // `scripts(2)` returns as soon as two scripts are there; draining lets a second answer to
    // "twice" show up before the count is checked.
    drain_main_context();
    EXPECT_THAT(engine_.scripts, ::testing::SizeIs(2));
}

TEST_F(PageBridgeTest, MessagesWithoutTheCurrentLoadsProofAreRefusedUnanswered) {
    LogCapture logs;
    const std::string call = R"({"cmd":"echo"})";
    std::string wrong_digit = proof_;
    // Swaps the last character for one that surely differs, so the length stays right and only the
    // content is wrong.
    wrong_digit.back() = wrong_digit.back() == '0' ? '1' : '0';
    // Built before the `load()` below, so it carries the proof of a page that is then replaced.
    const std::string previous_load = message(1, call);
    const std::string never_shown = fmt::format("{} 1 {}", bridge_.prepare_load(), call);
    proof_ = load();

    // After the two outdated proofs come messages with no proof, an empty one, one with a wrong
    // character, one a character short, one a character long, and last an empty message.
    const std::vector<std::string> refused = {
        previous_load,
        never_shown,
        R"({"id":1,"cmd":"echo"})",
        "1 " + call,
        " 1 " + call,
        wrong_digit + " 1 " + call,
        proof_.substr(1) + " 1 " + call,
        proof_ + "0 1 " + call,
        "",
    };
    for (const auto& text : refused)
        bridge_.on_message(text);
    // The valid call comes last: its reply as the only script shows that none of the messages
    // before it was answered.
    bridge_.on_message(message(2, call));

    EXPECT_THAT(scripts(1),
                ::testing::ElementsAre(R"(window.__TOLVANE_IPC__?.reply(2, true, "{}");)"));
    EXPECT_EQ(logs.records().size(), refused.size());
    for (const auto& record : logs.records()) {
        EXPECT_THAT(record, ::testing::HasSubstr("WARN"));
        EXPECT_THAT(record, ::testing::HasSubstr(
                                "bridge: refused a message that does not come from the current "
                                "page's bridge"));
    }
}

TEST_F(PageBridgeTest, NoMessageCountsBeforeTheFirstDocumentIsShown) {
    host::PageBridge unloaded{dispatcher_, channel_, "main"};
    LogCapture logs;
    const auto loading = unloaded.prepare_load();
    // No document has been shown, so there is no proof to match, and the empty one before the
    // first space must not pass for it. The third message carries a proof that is prepared but not
    // committed.
    unloaded.on_message(R"( 1 {"cmd":"echo"})");
    unloaded.on_message(R"(1 {"cmd":"echo"})");
    unloaded.on_message(loading + R"( 1 {"cmd":"echo"})");

    drain_main_context();
    EXPECT_THAT(engine_.scripts, ::testing::IsEmpty());
    EXPECT_EQ(logs.records().size(), 3u);
}

TEST_F(PageBridgeTest, ALoadThatNeverShowsItsDocumentLeavesThePageShownItsBridge) {
    LogCapture logs;
    // Not committed, so `proof_` keeps its value: the page shown still posts with it.
    bridge_.prepare_load();
    bridge_.on_message(message(1, R"({"cmd":"echo","args":{"during":"load"}})"));
    // The next load starts anew, and the page shown still counts.
    bridge_.prepare_load();
    bridge_.on_message(message(2, R"({"cmd":"echo","args":{"after":"abort"}})"));

    EXPECT_THAT(scripts(2),
                ::testing::ElementsAre(
                    R"(window.__TOLVANE_IPC__?.reply(1, true, "{\"during\":\"load\"}");)",
                    R"(window.__TOLVANE_IPC__?.reply(2, true, "{\"after\":\"abort\"}");)"));
    EXPECT_TRUE(logs.records().empty());
}

TEST_F(PageBridgeTest, OnceTheNextDocumentIsShownRepliesToThePreviousOneAreDropped) {
    bridge_.on_message(message(1, R"({"cmd":"echo"})"));
    const auto next = bridge_.prepare_load();
    // Still accepted, as the new load is not committed yet. Nothing dispatches the main context
    // before `commit_load`, so the replies to both calls are still waiting when the page changes.
    // The new page uses id 1 again, and an old reply to call 1 would settle the wrong promise.
    bridge_.on_message(message(2, R"({"cmd":"echo"})"));
    bridge_.commit_load();
    proof_ = next;
    bridge_.on_message(message(1, R"({"cmd":"echo","args":{"load":2}})"));

    EXPECT_THAT(scripts(1), ::testing::ElementsAre(
                                R"(window.__TOLVANE_IPC__?.reply(1, true, "{\"load\":2}");)"));
    drain_main_context();
    EXPECT_THAT(engine_.scripts, ::testing::SizeIs(1));
}

TEST_F(PageBridgeTest, MessagesWithoutACallIdAreDroppedWithAWarning) {
    LogCapture logs;
    // Zero, signs, fractions, exponents and words are no call ids, nor is 9007199254740992, which
    // is 2^53, the first integer past JavaScript's `Number.MAX_SAFE_INTEGER`. These eight and the
    // bare proof after them make the nine warnings.
    for (const auto* id : {"", "x", "-1", "+1", "1.5", "0", "9007199254740992", "1e3"})
        bridge_.on_message(fmt::format(R"({} {} {{"cmd":"echo"}})", proof_, id));
    bridge_.on_message(proof_);
    bridge_.on_message(message(2, R"({"cmd":"echo"})"));

    EXPECT_THAT(scripts(1),
                ::testing::ElementsAre(R"(window.__TOLVANE_IPC__?.reply(2, true, "{}");)"));
    EXPECT_EQ(logs.records().size(), 9u);
    EXPECT_TRUE(
        logs.contains("bridge: dropped a message of the page: the page's message has no "
                      "call id"));
}

TEST_F(PageBridgeTest, ACallThatCannotBeDecodedIsRejectedWithTheReason) {
    using namespace std::string_literals;
    // Takes the expected reason from the reader itself, so the test asks that its wording be
    // passed on, whatever it is. The text must be one the reader refuses.
    const auto reader_error = [](std::string_view text) {
        return json::read_bounded(text).error();
    };
    const std::string lone_surrogate = R"({"cmd":"echo","args":{"text":"\ud800"}})";
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // The `s` suffix keeps the literal's full length; as a plain C string it would end at the zero
    // byte.
    const std::string nul = "{\"cmd\":\"echo\",\"args\":{\"t\":\"a\0b\"}}"s;
    // The first six fail in the JSON reader; the last three are valid JSON but not a call, and
    // have fixed reasons.
    const std::pair<std::string, std::string> cases[] = {
        {lone_surrogate, reader_error(lone_surrogate)},
        {"not json", reader_error("not json")},
        {"", reader_error("")},
        {R"({"cmd":"echo"} {})", reader_error(R"({"cmd":"echo"} {})")},
        {nul, reader_error(nul)},
        {deep, reader_error(deep)},
        {R"(["echo"])", "the call is not a JSON object"},
        {R"({"args":{}})", "the call names no command"},
        {R"({"cmd":7})", "the call names no command"},
    };
    EXPECT_THAT(cases[0].second, ::testing::HasSubstr("surrogate"));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        bridge_.on_message(message(i + 1, cases[i].first));

    const auto answered = scripts(std::size(cases));
    ASSERT_EQ(answered.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const host::InvokeReply rejection{
            false, json::quoted("The call cannot be decoded: " + cases[i].second)};
        // Cut short because `deep` alone is 200000 characters long.
        EXPECT_EQ(answered[i], host::reply_script(i + 1, rejection))
            << cases[i].first.substr(0, 80);
    }
}

TEST_F(PageBridgeTest, EventsFromOtherThreadsReachThePageInOrder) {
    host::WindowAppHandle handle(channel_);
    std::thread run([&] {
        handle.emit("diagnostic-status", R"({"phase":"collecting","message":"Collecting..."})");
        handle.emit("diagnostic-error", R"({"message":"a \"quoted\"\nline"})");
    });
    // Joined before the main context is run, so both events are already waiting, in the order they
    // were emitted.
    run.join();

    EXPECT_THAT(
        scripts(2),
        ::testing::ElementsAre(
            R"(window.__TOLVANE_IPC__?.emit("diagnostic-status", "{\"phase\":\"collecting\",\"message\":\"Collecting...\"}");)",
            R"(window.__TOLVANE_IPC__?.emit("diagnostic-error", "{\"message\":\"a \\\"quoted\\\"\\nline\"}");)"));
}

TEST_F(PageBridgeTest, EventNamesOutsideTheAllowedCharactersAreRefused) {
    host::WindowAppHandle handle(channel_);

    for (const auto* name : {"", "two words", "quote\"", "semi;colon", "ümlaut"}) {
        const auto sent = handle.try_emit(name, "{}");
        ASSERT_FALSE(sent) << name;
        EXPECT_EQ(sent.error(), std::string("invalid event name ") + name);
    }
    // The one accepted name; its script standing alone below shows that the refused names sent
    // nothing.
    ASSERT_TRUE(handle.try_emit("a-b/c:d_9", "{}"));
    EXPECT_THAT(scripts(1),
                ::testing::ElementsAre(R"(window.__TOLVANE_IPC__?.emit("a-b/c:d_9", "{}");)"));
}

TEST_F(PageBridgeTest, NothingReachesAPageOutsideTheAppLocalOrigin) {
    host::WindowAppHandle handle(channel_);
    // The proof is still the right one here; the address alone keeps back both the event and the
    // reply.
    engine_.uri = "https://example.com/";

    handle.emit("diagnostic-report", R"({"hostname":"secret"})");
    bridge_.on_message(message(1, R"({"cmd":"echo"})"));

    drain_main_context();
    EXPECT_THAT(engine_.scripts, ::testing::IsEmpty());
}

TEST_F(PageBridgeTest, ScriptsQueuedAfterThePageIsGoneAreDropped) {
    channel_->run_script("before();");
    // The first script was queued while the page was there but has not run yet, so detaching drops
    // it like the second.
    channel_->detach();
    channel_->run_script("after();");

    drain_main_context();
    EXPECT_THAT(engine_.scripts, ::testing::IsEmpty());
}

}  // namespace
}  // namespace tolvane::testing
