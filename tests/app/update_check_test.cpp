/*
 * Runs the update check against a local HTTPS server and judges it by its log messages, the
 * installed file and the recorded restarts. A case resets the fixture, changes the content, key or
 * deadlines, packs and signs an archive, publishes a manifest that offers it, and only then runs
 * the check, which reads the fixture's state at that moment. Where a real restart, a killed run or
 * peak memory matters, the check runs in a child process started from UPDATE_RESTART_PROBE. The
 * last test takes the built-in endpoint, with a refusing proxy in between.
 */
#include "app/update_check.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <random>

#include "config/build_settings.hpp"
#include "host/updater/tar_gz.hpp"
#include "host/updater/update_fixtures.hpp"
#include "support/child_process.hpp"
#include "support/log_capture.hpp"
#include "support/refusing_port.hpp"
#include "support/wait.hpp"

namespace tolvane::app {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::read_file;
using ::testing::StartsWith;
using testing::write_file;

const assets::EmbeddedAssetTable NO_ASSETS{{}, {}};
constexpr std::string_view OLD_PROGRAM = "#!/bin/sh\necho old program\n";
constexpr std::string_view CHECKING = "updater: checking for updates on startup";
constexpr std::string_view INSTALLING = "updater: update available, downloading and installing";

// Counts the calls instead of acting on them. Its restart() returns, so a test can look at the
// files and the log after an installation.
class RestartRecorder : public AppHandle {
  public:
    void emit(std::string_view, std::string) override { ++events; }
    void restart() override { ++restarts; }
    // Atomic because the check runs on the runtime while the test reads the counts from its own
    // thread.
    std::atomic<int> events = 0;
    std::atomic<int> restarts = 0;
};

/// A port on loopback where nothing listens.

class UpdateCheckTest : public ::testing::Test {
  protected:
    // Gives single-case tests the same start as the table tests, which call reset() again before
    // each case.
    void SetUp() override { reset(); }

    /// The old program installed, the new one ready to pack, nothing published.
    void reset() {
        // Clears the whole folder, since cases leave other things in it, such as a nested release
        // folder or a link in place of the program.
        fs::remove_all(content_);
        fs::create_directory(content_);
        write_file(content_ / "tolvane-diagnostic", testing::NEW_PROGRAM);
        // Removed first, so that the old program becomes a new file instead of being written into
        // whatever the last case installed.
        fs::remove(program_);
        write_file(program_, OLD_PROGRAM);
        fs::permissions(program_, fs::perms(0755));
        fs::remove(site_.path() / "latest.json");
        fs::remove(archive_);
        // Undoes what single cases set, so that a broken key or a short deadline does not reach
        // the next one. The counters in app_ are not reset here.
        key_override_.reset();
        deadlines_ = {};
    }

    /// The archive of the new program, signed as the release `version` for `target`.
    std::string pack_and_sign(std::string_view version, std::string_view target = UPDATER_TARGET) {
        // Packing comes first because the signature covers the archive's bytes. The version and
        // target go into the signed comment, which the check compares with what the manifest
        // offers.
        testing::make_tar_gz(archive_, content_, {"tolvane-diagnostic"});
        return key_.sign(archive_, testing::release_comment(version, target));
    }

    /// Puts a manifest offering the archive on the server; unless a signature is given, the new
    /// program is packed into the archive first and signed as that release.
    void publish(std::string_view version, std::string_view target = UPDATER_TARGET,
                 std::optional<std::string> signature = {},
                 std::optional<std::string> archive_url = {}) {
        // A given signature leaves the archive alone, so the caller must have packed it already.
        // That is how a case offers 0.0.11 with an archive signed as 0.0.9.
        if (!signature)
            signature = pack_and_sign(version, target);
        // nlohmann::json turns a braced list into an object when each item is a pair that starts
        // with a string, hence the doubled braces around the single target entry.
        const auto manifest =
            nlohmann::json{{"version", version},
                           {"notes", "Fixes"},
                           {"pub_date", "2026-12-01T10:00:00Z"},
                           {"platforms",
                            {{std::string(target),
                              {{"url", archive_url.value_or(server_.url("update.tar.gz"))},
                               {"signature", *signature}}}}}};
        write_file(site_.path() / "latest.json", manifest.dump());
    }

    // Reads the key override and the deadlines when called, so a case has to set them before
    // check().
    UpdateCheckSettings settings(std::string endpoint) const {
        return {
            .endpoint = std::move(endpoint),
            .pubkey = key_override_.value_or(key_.pubkey_base64()),
            .target = std::string(UPDATER_TARGET),
            .updater = context_.config.updater(),
            .current_version = context_.package_info.version,
            .executable = program_,
            .deadlines = deadlines_,
        };
    }

    // The expectations that follow a call rely on the check having ended by the time this returns.
    void check(std::string endpoint) {
        testing::run_task(runtime_, check_for_updates_with(app_, settings(std::move(endpoint))));
    }

    /// The program and its folder are as they were, and nothing reached the window.
    void expect_untouched() const {
        EXPECT_EQ(read_file(program_), OLD_PROGRAM);
        // The program is the one entry allowed in the folder; a download or unpacked file left
        // beside it would make two.
        EXPECT_EQ(std::distance(fs::directory_iterator(install_.path()), fs::directory_iterator()),
                  1);
        EXPECT_EQ(app_->restarts, 0);
        EXPECT_EQ(app_->events, 0);
    }

    // Empty means the public half of key_ is used.
    std::optional<std::string> key_override_;
    host::updater::TransferDeadlines deadlines_;
    // Its version is the running one that offers are compared with; the cases below take it to be
    // 0.0.10.
    const config::ApplicationContext context_ = config::generated_context(NO_ASSETS);
    testing::LogCapture logs_{"tolvane_diagnostic_lib=trace"};
    testing::MinisignKey key_;
    // The three folders must be declared before the paths and the server built from them. Members
    // are destroyed in reverse, so the runtime and the server go before the folders.
    testing::TempDir site_;
    testing::TempDir work_;
    testing::TempDir install_;
    fs::path content_ = work_.path() / "content";
    fs::path archive_ = site_.path() / "update.tar.gz";
    fs::path program_ = install_.path() / "tolvane-diagnostic";
    testing::UpdateServer server_{site_.path()};
    runtime::Runtime runtime_{2};
    std::shared_ptr<RestartRecorder> app_ = std::make_shared<RestartRecorder>();
};

TEST_F(UpdateCheckTest, UnreachableHostEndsWithOneWarning) {
    const testing::RefusingPort nobody;
    check(fmt::format("https://localhost:{}/latest.json", nobody.port()));
    // Only the start of the warning is compared, as the rest depends on how the connection failed.
    EXPECT_THAT(logs_.messages(),
                ElementsAre(CHECKING, StartsWith("updater: check failed (request to https://")));
    // The records carry the level and the log target, which the messages leave out.
    EXPECT_THAT(logs_.records()[1], ::testing::HasSubstr(" WARN  tolvane_diagnostic_lib] "));
    expect_untouched();
}

TEST_F(UpdateCheckTest, EndsQuietlyWhenThereIsNothingNewer) {
    // Versions compare by number, not as text: 0.0.9 is older than 0.0.10 although it sorts after
    // it as a string, and 0.0.10-rc.1 comes before 0.0.10. These offers are correctly signed, so
    // the version alone decides.
    const struct {
        const char* name;
        std::function<void()> prepare;
        std::string path;
    } cases[] = {
        {"204 No Content", [] {}, "no-content"},
        {"the running version", [&] { publish("0.0.10"); }, "latest.json"},
        {"an older version", [&] { publish("0.0.9"); }, "latest.json"},
        {"a pre-release of the running version", [&] { publish("0.0.10-rc.1"); }, "latest.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        // A capture for each case keeps the messages of earlier cases out of the comparison.
        testing::LogCapture logs("tolvane_diagnostic_lib=trace");
        c.prepare();
        check(server_.url(c.path));
        EXPECT_THAT(logs.messages(), ElementsAre(CHECKING, "updater: no update available"));
        expect_untouched();
    }
}

// The cases roughly follow the order of the check: endpoint, key, manifest, download, signature,
// signed release, unpacked program. Each spoils one thing and leaves the rest valid, so that the
// expected message can come from that step alone.
TEST_F(UpdateCheckTest, EndsWithTheStepsWarningOnEveryFailure) {
    const auto url = [this](std::string_view path) { return server_.url(path); };
    const struct {
        const char* name;
        std::function<std::string()> prepare;  // gives the endpoint
        // How each message after CHECKING begins. A single entry means the check stopped before it
        // accepted an offer; INSTALLING and a second entry mean it failed during the installation.
        std::vector<std::string> after_checking;
    } cases[] = {
        {"not a URL",
         [] { return std::string("updates without a scheme"); },
         {"updater: invalid endpoint ("}},
        {"plain http",
         [] { return std::string("http://localhost/latest.json"); },
         {"updater: endpoint config failed (the endpoint http://localhost/latest.json is not "
          "https)"}},
        {"a broken public key",
         [&] {
             // Nothing is published in this case, so a check that fetched the manifest before
             // reading the key would report status 404 instead.
             key_override_ = "dW50cnVzdGVk";
             return url("latest.json");
         },
         {"updater: build failed (the public key is not a two-line minisign public-key file)"}},
        {"no manifest",
         [&] { return url("latest.json"); },
         {fmt::format("updater: check failed (the update endpoint {} answered with status 404)",
                      url("latest.json"))}},
        {"malformed JSON",
         [&] {
             write_file(site_.path() / "latest.json", "{\"version\": \"0.0.11\",");
             return url("latest.json");
         },
         {"updater: check failed (the manifest is not valid JSON: "}},
        {"a manifest nested too deep",
         [&] {
             // The brackets balance, so the depth is what fails: 100,000 levels against a limit of
             // 256. A parser that recursed without a limit could run out of stack here.
             write_file(site_.path() / "latest.json",
                        std::string(100'000, '[') + std::string(100'000, ']'));
             return url("latest.json");
         },
         {"updater: check failed (the manifest is not valid JSON: nested deeper than 256 "
          "levels)"}},
        {"a NUL byte after the manifest",
         [&] {
             // The part before the NUL is a complete, newer offer. A parser that took the NUL for
             // the end of the text would accept it and go on to install.
             publish("0.0.11");
             write_file(site_.path() / "latest.json",
                        read_file(site_.path() / "latest.json") + std::string(1, '\0') + "{");
             return url("latest.json");
         },
         {"updater: check failed (the manifest is not valid JSON: a NUL byte at offset "}},
        {"a manifest that trickles past its deadline",
         [&] {
             // Shortens the wait; reset() puts the default deadline back for the next case.
             deadlines_.manifest = std::chrono::seconds(2);
             return url("trickle");
         },
         {fmt::format("updater: check failed (request to {} failed: Operation timed out after ",
                      url("trickle"))}},
        {"no build for the target",
         [&] {
             // The archive is packed and signed as usual, but the manifest lists it under another
             // target, so the check ends before any download.
             publish("0.0.11", "linux-x86_64");
             return url("latest.json");
         },
         {"updater: check failed (the manifest offers no build for the target "
          "darwin-universal)"}},
        {"a signature of another file",
         [&] {
             // The key and the signed comment are right and only the signed bytes differ. The
             // archive is packed here because publish() does not pack when it is given a
             // signature.
             write_file(work_.path() / "other", "other bytes");
             testing::make_tar_gz(archive_, content_, {"tolvane-diagnostic"});
             publish("0.0.11", UPDATER_TARGET,
                     key_.sign(work_.path() / "other",
                               testing::release_comment("0.0.11", UPDATER_TARGET)));
             return url("latest.json");
         },
         {std::string(INSTALLING),
          "updater: install failed (the signature does not match the downloaded file)"}},
        {"a signature by another key",
         [&] {
             testing::make_tar_gz(archive_, content_, {"tolvane-diagnostic"});
             // The signature fits the archive and its comment fits the offer, but the settings
             // still hold the public key of key_.
             const testing::MinisignKey other;
             publish("0.0.11", UPDATER_TARGET,
                     other.sign(archive_, testing::release_comment("0.0.11", UPDATER_TARGET)));
             return url("latest.json");
         },
         {std::string(INSTALLING), "updater: install failed (the signature was made with key "}},
        {"a tampered archive",
         [&] {
             // Signs the intact archive first, then flips one bit in the middle of the file the
             // server hands out; its length stays the same.
             publish("0.0.11");
             auto bytes = read_file(archive_);
             bytes[bytes.size() / 2] ^= 1;
             write_file(archive_, bytes);
             return url("latest.json");
         },
         {std::string(INSTALLING),
          "updater: install failed (the signature does not match the downloaded file)"}},
        {"a signed archive offered over plain http",
         [&] {
             publish("0.0.11");
             auto manifest = read_file(site_.path() / "latest.json");
             manifest.replace(manifest.find("https://"), 8, "http://");
             write_file(site_.path() / "latest.json", manifest);
             return url("latest.json");
         },
         {std::string(INSTALLING),
          fmt::format("updater: install failed (request to http{} failed: Protocol \"http\" not "
                      "supported",
                      url("update.tar.gz").substr(std::string_view("https").size()))}},
        {"an archive that trickles past its deadline",
         [&] {
             // The empty signature makes publish() pack and sign a proper archive, while the
             // address leads to the slow path instead.
             deadlines_.archive = std::chrono::seconds(2);
             publish("0.0.11", UPDATER_TARGET, {}, url("trickle"));
             return url("latest.json");
         },
         {std::string(INSTALLING),
          fmt::format("updater: install failed (request to {} failed: Operation timed out after ",
                      url("trickle"))}},
        {"an older signed build offered as a newer version",
         [&] {
             // The argument is evaluated before publish() runs, so the archive exists and is truly
             // signed, but as 0.0.9. The signed comment, not the manifest, has the last word on
             // the version.
             publish("0.0.11", UPDATER_TARGET, pack_and_sign("0.0.9"));
             return url("latest.json");
         },
         {std::string(INSTALLING),
          "updater: install failed (the signed build is version 0.0.9, not the offered 0.0.11)"}},
        {"a signed build for another target",
         [&] {
             // The manifest lists the archive under the right target; only the signed comment
             // tells that it was built for another.
             publish("0.0.11", UPDATER_TARGET, pack_and_sign("0.0.11", "linux-x86_64"));
             return url("latest.json");
         },
         {std::string(INSTALLING),
          "updater: install failed (the signed build is for the target linux-x86_64, not "
          "darwin-universal)"}},
        {"a signature that names no release",
         [&] {
             testing::make_tar_gz(archive_, content_, {"tolvane-diagnostic"});
             // Signed without a release comment, so the signature itself is valid but nothing ties
             // it to a version.
             publish("0.0.11", UPDATER_TARGET, key_.sign(archive_));
             return url("latest.json");
         },
         {std::string(INSTALLING),
          "updater: install failed (the signature's trusted comment names no version)"}},
        // The unpacked program is judged before it replaces the old one; the judge's own cases
        // are its unit test's.
        {"a text file, correctly signed",
         [&] {
             // Replaced before publish() packs it, so the signature is good and the refusal comes
             // from looking at the unpacked file.
             write_file(content_ / "tolvane-diagnostic", "release notes, not a program\n");
             publish("0.0.11");
             return url("latest.json");
         },
         {std::string(INSTALLING),
          "updater: install failed (the new program is neither an ELF program nor a script)"}},
        {"a signed archive holding a link",
         [&] {
             // create_symlink fails on an existing path, hence the removal. The link leads to a
             // real program, so following it would find something that can run.
             fs::remove(content_ / "tolvane-diagnostic");
             fs::create_symlink("/bin/sh", content_ / "tolvane-diagnostic");
             publish("0.0.11");
             return url("latest.json");
         },
         {std::string(INSTALLING),
          "updater: install failed (the archive entry tolvane-diagnostic is a link)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        testing::LogCapture logs("tolvane_diagnostic_lib=trace");
        check(c.prepare());

        const auto messages = logs.messages();
        // Stops the test here when the count is wrong, because the loop below indexes the messages
        // without checking.
        ASSERT_EQ(messages.size(), 1 + c.after_checking.size())
            << ::testing::PrintToString(messages);
        EXPECT_EQ(messages[0], CHECKING);
        for (std::size_t i = 0; i < c.after_checking.size(); ++i)
            EXPECT_THAT(messages[i + 1], StartsWith(c.after_checking[i]));
        // The warning must be the last record: nothing is logged after a failure.
        EXPECT_THAT(logs.records().back(), ::testing::HasSubstr(" WARN  tolvane_diagnostic_lib] "));
        expect_untouched();
    }
}

TEST_F(UpdateCheckTest, InstallsASignedNewerBuildAndRestarts) {
    // The probe serves as a real ELF program built for the machine the test runs on.
    const std::string elf_program = read_file(UPDATE_RESTART_PROBE);
    const auto tar_as = [this](std::vector<std::string> options) {
        // Copies the options, since the parameter of tar_as is gone by the time a case packs.
        return [this, options] {
            testing::make_tar_gz(archive_, content_, {"tolvane-diagnostic"}, options);
        };
    };
    const auto deep_in_a_folder = [this] {
        // With the folder, the program's name passes the 100 bytes a plain tar header holds.
        const std::string folder =
            "a-release-folder-whose-name-is-long-enough/to-need-a-gnu-long-name-entry-before-the-"
            "program-s-own-header";
        fs::create_directories(content_ / folder);
        fs::rename(content_ / "tolvane-diagnostic", content_ / folder / "tolvane-diagnostic");
        testing::make_tar_gz(archive_, content_, {folder}, {"--format=gnu"});
        // Guards the case itself: the name is 123 characters long, and with a folder name short
        // enough to fit the plain header no long-name entry would be written.
        ASSERT_GT((folder + "/tolvane-diagnostic").size(), 100u);
    };
    // A gzip file may hold several members one after another; a reader that stopped after the
    // first would see a cut-off archive.
    const auto two_members = [this] {
        testing::make_two_member_tar_gz(archive_, content_, {"tolvane-diagnostic"});
    };
    const struct {
        const char* name;
        std::string_view program;
        // Asks for minisign's older form, which signs the file itself instead of its hash.
        bool legacy;
        std::function<void()> pack;
    } cases[] = {
        {"a script, prehashed signature", testing::NEW_PROGRAM, false, tar_as({})},
        {"a script, legacy signature", testing::NEW_PROGRAM, true, tar_as({})},
        {"a program of this machine", elf_program, false, tar_as({})},
        {"a ustar archive", elf_program, false, tar_as({"--format=ustar"})},
        {"a GNU tar archive with a long name", elf_program, false, deep_in_a_folder},
        {"a pax archive", elf_program, false, tar_as({"--format=posix"})},
        {"a gzip file of two members", elf_program, false, two_members},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        // reset() leaves the counters alone, and each case expects exactly one restart.
        app_->restarts = 0;
        // Has to come after reset(), which puts the script back, and before the packing.
        write_file(content_ / "tolvane-diagnostic", c.program);
        testing::LogCapture logs("tolvane_diagnostic_lib=trace");
        c.pack();
        // Signs the archive the case has just packed. Without a signature publish() would pack it
        // again in the default way and lose the format under test.
        publish("0.0.11", UPDATER_TARGET,
                key_.sign(archive_, testing::release_comment("0.0.11", UPDATER_TARGET), c.legacy));
        check(server_.url("latest.json"));

        EXPECT_THAT(logs.messages(),
                    ElementsAre(CHECKING, INSTALLING, "updater: update installed, restarting app"));
        EXPECT_TRUE(read_file(program_) == c.program);  // not printed: it may be megabytes
        // The restart executes this file, so the right content alone is not enough.
        EXPECT_NE(fs::status(program_).permissions() & fs::perms::owner_exec, fs::perms::none);
        EXPECT_EQ(app_->restarts, 1);
        EXPECT_EQ(app_->events, 0);
        EXPECT_EQ(std::distance(fs::directory_iterator(install_.path()), fs::directory_iterator()),
                  1);
    }
}

TEST_F(UpdateCheckTest, RestartRunsTheNewProgramInPlaceOfTheOld) {
    // The child runs from the installed path, so the program that performs the update is also the
    // file being replaced.
    fs::copy_file(UPDATE_RESTART_PROBE, program_, fs::copy_options::overwrite_existing);
    publish("0.0.11");
    const auto marker = work_.path() / "marker";

    testing::ChildProcess program(
        {program_.string(), server_.url("latest.json"), key_.pubkey_base64()},
        {{"UPDATE_MARKER", marker.string()}, {"TOLVANE_LOG", "info"}});
    const auto status = program.wait_for_exit(std::chrono::seconds(60));
    // There is no status if the child did not end in time.
    ASSERT_TRUE(status.has_value());

    // The new program ran in the old process's place, and the old program logged nothing after.
    EXPECT_EQ(*status, 0);
    // Executing a program keeps the process id, so a marker with the child's own id shows that the
    // new program took over that process and was not started beside it.
    EXPECT_EQ(read_file(marker), std::to_string(program.pid()) + "\n");
    EXPECT_EQ(read_file(program_), testing::NEW_PROGRAM);
    auto lines = program.lines();
    // The probe prints its peak memory just before it restarts, after the last log line, so such
    // lines are dropped to reach it.
    while (!lines.empty() && (lines.back().empty() || lines.back().starts_with("peak: ")))
        lines.pop_back();
    ASSERT_FALSE(lines.empty());
    EXPECT_THAT(lines.back(), ::testing::EndsWith("] updater: update installed, restarting app"))
        << program.output();
}

TEST_F(UpdateCheckTest, RemovesTheDownloadOfAnInterruptedRunOnceNothingHoldsIt) {
    fs::copy_file(UPDATE_RESTART_PROBE, program_, fs::copy_options::overwrite_existing);
    // The archive is offered at the slow address, which keeps the download open long enough to be
    // watched and interrupted.
    publish("0.0.11", UPDATER_TARGET, pack_and_sign("0.0.11"), server_.url("trickle"));
    const auto downloads = [&] {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(install_.path())) {
            if (entry.path().filename().string().starts_with(".tolvane-diagnostic.download-"))
                found.push_back(entry.path());
        }
        return found;
    };
    // Held by pointer so that the child can be released before the next check runs.
    auto interrupted = std::make_unique<testing::ChildProcess>(
        std::vector<std::string>{program_.string(), server_.url("latest.json"),
                                 key_.pubkey_base64()},
        std::map<std::string, std::string>{{"TOLVANE_LOG", "info"}});
    // Waits for bytes in the file and not just for the file, so that the child is stopped with a
    // transfer under way.
    ASSERT_TRUE(testing::eventually([&] {
        const auto found = downloads();
        return found.size() == 1 && fs::file_size(found[0]) > 0;
    })) << interrupted->output();
    const auto leftover = downloads()[0];

    // While the download runs, a check in another process leaves it alone.
    testing::LogCapture while_running("tolvane_host::updater=info");
    check(server_.url("no-content"));
    EXPECT_TRUE(fs::exists(leftover));
    EXPECT_TRUE(while_running.messages().empty())
        << ::testing::PrintToString(while_running.messages());

    // Stopped in the middle of the transfer, it leaves its download behind...
    ASSERT_EQ(kill(interrupted->pid(), SIGKILL), 0);
    // A death by signal is reported as 128 plus its number, here 137; any other status would mean
    // the run ended on its own.
    ASSERT_EQ(interrupted->wait_for_exit(std::chrono::seconds(20)), 128 + SIGKILL);
    interrupted.reset();
    ASSERT_TRUE(fs::exists(leftover));
    // Read after the process is gone, when the file can no longer grow, so it matches the size in
    // the message below.
    const auto left_bytes = fs::file_size(leftover);

    // ...which the next check removes, saying so.
    testing::LogCapture next("tolvane_host::updater=info,tolvane_diagnostic_lib=info");
    // The server offers nothing here, so the cleaning does not depend on an update being found.
    check(server_.url("no-content"));
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_THAT(
        next.messages(),
        ElementsAre(CHECKING,
                    fmt::format("removed 1 leftover update file(s) of {} bytes from {}: {}",
                                left_bytes, install_.path().string(), leftover.filename().string()),
                    "updater: no update available"));
}

/// The "LABEL: N kB" figure the update probe printed, in KiB.
long reported_kib(const testing::ChildProcess& probe, std::string_view label) {
    const auto prefix = std::string(label) + ": ";
    for (const auto& line : probe.lines()) {
        // For "peak: 51200 kB" stol reads 51200 and stops at the space.
        if (line.starts_with(prefix))
            return std::stol(line.substr(prefix.size()));
    }
    // ASSERT macros need a function that returns void, so the failure is recorded and the test
    // goes on with 0.
    ADD_FAILURE() << "the probe printed no " << label << ":\n" << probe.output();
    return 0;
}

// The probe reports its peak before and after the check, and the difference must stay under 48
// MiB. A 200 MiB program held whole in memory would pass that four times over.
TEST_F(UpdateCheckTest, UnpacksLargeProgramsAndBombsInMemoryThatDoesNotGrowWithThem) {
    // Above what the probe holds anyway: a few blocks, TLS and the transfer's buffers.
    constexpr long MEMORY_BOUND_KIB = 48 * 1024;
    // Under the address sanitizer freed memory is held back (256 MiB of it by default) before
    // reuse, which would count as held here; without the sanitizer the option means nothing.
    const char* inherited = std::getenv("ASAN_OPTIONS");
    // Options are separated by colons and a later one overrides an earlier one, so this is
    // appended to what was inherited.
    const std::string asan_options =
        std::string(inherited != nullptr ? inherited : "") + ":quarantine_size_mb=8";
    // The exit stops the shell before it reaches the random bytes added below.
    std::string large_program = std::string(testing::NEW_PROGRAM) + "exit 0\n";
    const std::size_t script_size = large_program.size();
    large_program.resize(script_size + (std::size_t{200} << 20));
    // Random bytes hardly compress, so the download is about as large as the program. The fixed
    // seed makes each run use the same bytes.
    std::mt19937_64 random(22);
    // Fills eight bytes at a time. The 209,715,200 added bytes divide evenly by eight, so none are
    // left unfilled.
    for (std::size_t i = script_size; i + 8 <= large_program.size(); i += 8) {
        const auto bits = random();
        std::memcpy(large_program.data() + i, &bits, 8);
    }
    const struct {
        const char* name;
        std::function<void()> prepare;
        std::string outcome;
        bool installed;
    } cases[] = {
        {"a 200 MiB program",
         [&] {
             write_file(content_ / "tolvane-diagnostic", large_program);
             publish("0.0.11");
         },
         "updater: update installed, restarting app", true},
        {"a gzip bomb",
         [&] {
             // A sparse file: gigabytes of zeros that take no room on disk.
             write_file(content_ / "tolvane-diagnostic", "#!/bin/sh\n");
             // Goes 1 MiB over the limit, so the check must stop close to the end of the data.
             fs::resize_file(content_ / "tolvane-diagnostic",
                             host::updater::MAX_UNPACKED_BYTES + (1 << 20));
             // The pipe avoids an uncompressed archive on disk. The second "sh" becomes $0, which
             // makes the content folder $1 and the archive $2.
             testing::run_tool(
                 "sh", {"-c", "tar -cf - -C \"$1\" tolvane-diagnostic | gzip -1 >\"$2\"", "sh",
                        content_.string(), archive_.string()});
             // Properly signed, so the check gets past the signature and has to unpack the archive
             // to find out its size.
             publish("0.0.11", UPDATER_TARGET,
                     key_.sign(archive_, testing::release_comment("0.0.11", UPDATER_TARGET)));
         },
         fmt::format("updater: install failed (the archive unpacks to more than {} bytes)",
                     host::updater::MAX_UNPACKED_BYTES),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        fs::copy_file(UPDATE_RESTART_PROBE, program_, fs::copy_options::overwrite_existing);
        // Kept for the comparison below, since a refused update must leave these bytes in place.
        const auto old_program = read_file(program_);
        c.prepare();
        const auto marker = work_.path() / "marker";
        // reset() does not touch the marker, and one left by the previous case would look like a
        // restart.
        fs::remove(marker);

        testing::ChildProcess probe(
            {program_.string(), server_.url("latest.json"), key_.pubkey_base64()},
            {{"UPDATE_MARKER", marker.string()},
             {"TOLVANE_LOG", "info"},
             {"ASAN_OPTIONS", asan_options}});
        const auto status = probe.wait_for_exit(std::chrono::minutes(2));
        // An empty status, from a child that did not end in time, is not equal to 0 and fails here
        // too. A refused update also exits with 0.
        ASSERT_EQ(status, 0) << probe.output();

        const long footprint = reported_kib(probe, "footprint");
        const long peak = reported_kib(probe, "peak");
        // The peak figure never falls during a process's life, so the difference covers even a
        // short burst during the check.
        EXPECT_LT(peak - footprint, MEMORY_BOUND_KIB) << "footprint " << footprint << " KiB";
        std::cout << c.name << ": footprint " << footprint << " KiB, peak " << peak << " KiB\n";
        EXPECT_THAT(probe.output(), ::testing::HasSubstr("] " + c.outcome + "\n"));
        // Restarted into the new program, or left as it was, with nothing beside it.
        EXPECT_EQ(fs::exists(marker), c.installed);
        EXPECT_TRUE(read_file(program_) == (c.installed ? large_program : old_program));
        EXPECT_EQ(std::distance(fs::directory_iterator(install_.path()), fs::directory_iterator()),
                  1);
    }
}

TEST(UpdateCheckOnStartup, AimsAtTheBuiltInEndpoint) {
    // Through a proxy that refuses: the request stays on this machine and no answer comes back.
    const testing::RefusingPort refusing;
    const int proxy_port = refusing.port();
    const auto proxy = refusing.url();
    // Both spellings are set, and both no_proxy variables cleared, so that nothing in the
    // surrounding environment sends the request past the proxy.
    const testing::ScopedEnv https_proxy("https_proxy", proxy);
    const testing::ScopedEnv https_proxy_upper("HTTPS_PROXY", proxy);
    const testing::ScopedEnv no_proxy("no_proxy", std::nullopt);
    const testing::ScopedEnv no_proxy_upper("NO_PROXY", std::nullopt);
    testing::LogCapture logs("tolvane_diagnostic_lib=trace");
    runtime::Runtime runtime(2);
    const auto context = config::generated_context(NO_ASSETS);
    auto check = check_for_updates_on_startup(std::make_shared<RestartRecorder>(), context);
    // The future allows a wait with a limit, so a check that hangs fails the test instead of
    // blocking it.
    auto done =
        boost::asio::co_spawn(runtime.executor(), std::move(check), boost::asio::use_future);
    ASSERT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_THAT(logs.messages(),
                ElementsAre(CHECKING, StartsWith(fmt::format("updater: check failed (request to {}",
                                                             config::UPDATE_ENDPOINT))));
    // The port in the message is the proxy's, which shows that the request was turned away there.
    EXPECT_THAT(logs.messages().back(),
                ::testing::HasSubstr(fmt::format("127.0.0.1 port {}", proxy_port)));
}

}  // namespace
}  // namespace tolvane::app
