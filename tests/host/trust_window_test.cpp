// Frames and foreign pages in the real window: none loads, and none reaches the host even when
// the navigation policy lets them through.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>

#include "support/child_process.hpp"
#include "support/files.hpp"
#include "support/fixtures.hpp"
#include "support/python_peer.hpp"
#include "trust_probe_plugin.hpp"
#include "window_program.hpp"

namespace tolvane::testing {
namespace {

/// Matches a line holding `text`.
auto line_with(std::string text) {
    return [text = std::move(text)](std::string_view line) {
        return line.find(text) != std::string_view::npos;
    };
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
