// The native end of the bridge: messages of the page in, replies and events out as scripts run
// on the main thread.
#include "host/page_bridge.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "host/dispatcher.hpp"
#include "host/event_plugin.hpp"
#include "host/window_app_handle.hpp"
#include "main_context.hpp"
#include "support/log_capture.hpp"

namespace tolvane::testing {
namespace {

using namespace std::chrono_literals;

/// A web view that only notes the scripts it is asked to run.
class ScriptRecorder : public host::WebEngine {
  public:
    void add_init_script(std::string_view) override {}
    void set_message_handler(MessageHandler) override {}
    void navigate(std::string_view) override {}
    void eval(std::string_view script) override { scripts.emplace_back(script); }
    std::string page_uri() const override { return uri; }

    std::string uri = "tolvane://localhost/index.html";
    std::vector<std::string> scripts;
};

constexpr std::string_view PAGE = "tolvane://localhost/index.html";

class PageBridgeTest : public ::testing::Test {
  protected:
    PageBridgeTest() { channel_->attach(engine_); }

    /// The scripts run once `count` have arrived (or the bound has passed).
    std::vector<std::string> scripts(std::size_t count) {
        run_main_context_until([&] { return engine_.scripts.size() >= count; }, 5s);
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
};

TEST_F(PageBridgeTest, RepliesSettleThePagesPromiseWithJsonInAString) {
    bridge_.on_message(R"({"id":7,"cmd":"echo","args":{"text":"a\"b</script>\n"}})", PAGE);
    bridge_.on_message(R"({"id":8,"cmd":"plugin:event|listen","args":{"event":"e","handler":2}})",
                       PAGE);
    bridge_.on_message(R"({"id":9,"cmd":"missing"})", PAGE);

    EXPECT_THAT(
        scripts(3),
        ::testing::ElementsAre(
            R"(window.__TOLVANE_IPC__?.reply(7, true, "{\"text\":\"a\\\"b</script>\\n\"}");)",
            R"(window.__TOLVANE_IPC__?.reply(8, true, "2");)",
            R"(window.__TOLVANE_IPC__?.reply(9, false, "\"Command missing not found\"");)"));
}

TEST_F(PageBridgeTest, ACallOfTheApplicationWithoutArgumentsGetsAnEmptyObject) {
    bridge_.on_message(R"({"id":1,"cmd":"echo"})", PAGE);

    EXPECT_THAT(scripts(1),
                ::testing::ElementsAre(R"(window.__TOLVANE_IPC__?.reply(1, true, "{}");)"));
}

TEST_F(PageBridgeTest, ACallDroppedUnansweredIsRejectedAndASecondAnswerIsIgnored) {
    bridge_.on_message(R"({"id":1,"cmd":"drop"})", PAGE);
    bridge_.on_message(R"({"id":2,"cmd":"twice"})", PAGE);

    EXPECT_THAT(
        scripts(2),
        ::testing::ElementsAre(
            R"(window.__TOLVANE_IPC__?.reply(1, false, "\"Command drop ended without an answer\"");)",
            R"(window.__TOLVANE_IPC__?.reply(2, true, "1");)"));
    drain_main_context();
    EXPECT_THAT(engine_.scripts, ::testing::SizeIs(2));
}

TEST_F(PageBridgeTest, CallsOfPagesOutsideTheAppLocalOriginAreRefused) {
    const std::vector<std::string> pages = {"https://example.com/", "tolvane://localhost.example/",
                                            "tolvane://localhostx/index.html", "about:blank", ""};
    for (std::size_t i = 0; i < pages.size(); ++i)
        bridge_.on_message(R"({"id":1,"cmd":"echo"})", pages[i]);

    const auto answered = scripts(pages.size());
    ASSERT_EQ(answered.size(), pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(answered[i],
                  "window.__TOLVANE_IPC__?.reply(1, false, \"\\\"Command echo not "
                  "allowed from " +
                      pages[i] + "\\\"\");");
    }
}

TEST_F(PageBridgeTest, MessagesThatAreNoCallAreDroppedWithAWarning) {
    LogCapture logs;
    for (const auto* message :
         {"not json", R"(["echo"])", R"({"cmd":"echo"})", R"({"id":-1,"cmd":"echo"})",
          R"({"id":1.5,"cmd":"echo"})", R"({"id":1})", R"({"id":1,"cmd":7})"}) {
        bridge_.on_message(message, PAGE);
    }
    bridge_.on_message(R"({"id":2,"cmd":"echo"})", PAGE);

    EXPECT_THAT(scripts(1),
                ::testing::ElementsAre(R"(window.__TOLVANE_IPC__?.reply(2, true, "{}");)"));
    EXPECT_EQ(logs.records().size(), 7u);
    EXPECT_TRUE(logs.contains("bridge: dropped a message of the page: "));
}

TEST_F(PageBridgeTest, EventsFromOtherThreadsReachThePageInOrder) {
    host::WindowAppHandle handle(channel_);
    std::thread run([&] {
        handle.emit("diagnostic-status", R"({"phase":"collecting","message":"Collecting..."})");
        handle.emit("diagnostic-error", R"({"message":"a \"quoted\"\nline"})");
    });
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
    ASSERT_TRUE(handle.try_emit("a-b/c:d_9", "{}"));
    EXPECT_THAT(scripts(1),
                ::testing::ElementsAre(R"(window.__TOLVANE_IPC__?.emit("a-b/c:d_9", "{}");)"));
}

TEST_F(PageBridgeTest, NothingReachesAPageOutsideTheAppLocalOrigin) {
    host::WindowAppHandle handle(channel_);
    engine_.uri = "https://example.com/";

    handle.emit("diagnostic-report", R"({"hostname":"secret"})");
    bridge_.on_message(R"({"id":1,"cmd":"echo"})", engine_.uri);

    drain_main_context();
    EXPECT_THAT(engine_.scripts, ::testing::IsEmpty());
}

TEST_F(PageBridgeTest, ScriptsQueuedAfterThePageIsGoneAreDropped) {
    channel_->run_script("before();");
    channel_->detach();
    channel_->run_script("after();");

    drain_main_context();
    EXPECT_THAT(engine_.scripts, ::testing::IsEmpty());
}

}  // namespace
}  // namespace tolvane::testing
