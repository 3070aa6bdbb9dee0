/*
 * Tests check_http against a Python server on the loopback address, judging both the result and
 * the time it took. check() prefixes a path with the server's URL, runs the request under the
 * given limits and blocks until it is decided. Two parameterized suites share StatusCase: one
 * checks which final statuses and redirect chains count as reachable, the other adds a bound on
 * the time.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "collectors/network/connectivity.hpp"
#include "collectors/section_runtime.hpp"
#include "support/fixtures.hpp"
#include "support/python_peer.hpp"
#include "support/refusing_port.hpp"
#include "support/scoped_env.hpp"

namespace tolvane::collectors {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::PythonPeer;
using testing::ScopedEnv;

class HttpCheck : public ::testing::Test {
  protected:
    bool check(const std::string& path, HttpLimits limits = {}) {
        auto checking = check_http(base() + path, limits);
        return block_on_section(std::move(checking));
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }

    // The loopback server must be reached directly.
    ScopedEnv http_proxy_{"http_proxy", std::nullopt};
    ScopedEnv all_proxy_{"ALL_PROXY", std::nullopt};
    // Environment names are case-sensitive, so each spelling has to be handled on its own.
    ScopedEnv all_proxy_lower_{"all_proxy", std::nullopt};
    PythonPeer server_{testing::fixture_path("network/http_server.py")};
};

struct StatusCase {
    std::string path;
    bool reachable;
};

/// The case's path as a test name ("/redirect/3" gives "redirect_3").
std::string path_name(const ::testing::TestParamInfo<StatusCase>& info) {
    // GoogleTest accepts only letters, digits and underscores in a parameter name, so the leading
    // slash is cut and the other separators are replaced; "/lower-case-location" becomes
    // "lower_case_location". Two paths that map to one name would clash within a suite.
    auto name = info.param.path.substr(1);
    std::replace_if(
        name.begin(), name.end(), [](char c) { return c == '/' || c == '-'; }, '_');
    return name;
}

class HttpStatus : public HttpCheck, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(HttpStatus, OnlyTwoHundredAndTwoHundredFourCount) {
    EXPECT_EQ(check(GetParam().path), GetParam().reachable) << GetParam().path;
}

// /redirect/10 and /redirect/11 sit on either side of the redirect limit, so changing that limit
// breaks one of them.
INSTANTIATE_TEST_SUITE_P(
    Paths, HttpStatus,
    ::testing::Values(StatusCase{"/status/204", true}, StatusCase{"/status/200", true},
                      StatusCase{"/status/404", false}, StatusCase{"/status/500", false},
                      StatusCase{"/redirect/3", true}, StatusCase{"/redirect/10", true},
                      StatusCase{"/redirect/11", false}, StatusCase{"/endless", true},
                      StatusCase{"/lower-case-location", true}),
    path_name);

class HttpHeldBody : public HttpCheck, public ::testing::WithParamInterface<StatusCase> {};

// The status decides as soon as the last headers are in; the held body is never waited for.
TEST_P(HttpHeldBody, DecidedAtTheLastHeaders) {
    const auto start = Clock::now();
    EXPECT_EQ(check(GetParam().path), GetParam().reachable) << GetParam().path;
    EXPECT_LT(Clock::now() - start, 3s);  // the whole-request limit is 10 s
}

INSTANTIATE_TEST_SUITE_P(Paths, HttpHeldBody,
                         ::testing::Values(StatusCase{"/held/200", true},
                                           StatusCase{"/held/204", true},
                                           StatusCase{"/held/404", false},
                                           StatusCase{"/held/302", false},  // no Location
                                           StatusCase{"/redirect-to-held", true},
                                           StatusCase{"/early-hints", true}),
                         path_name);

TEST_F(HttpCheck, ServerThatNeverAnswersGivesFalseAtTheWholeRequestLimit) {
    const auto start = Clock::now();
    // The connect limit is set above the upper bound of 3 s, so only the whole-request limit can
    // end the request inside the expected window.
    EXPECT_FALSE(check("/silent", {.connect = 5000ms, .total = 1000ms}));
    const auto elapsed = Clock::now() - start;
    EXPECT_GE(elapsed, 900ms);
    EXPECT_LT(elapsed, 3s);
}

TEST_F(HttpCheck, RefusedConnectionGivesFalseAtOnce) {
    const testing::RefusingPort nobody;
    const auto start = Clock::now();
    // Called directly because check() would put the running server's address in front.
    auto checking = check_http(nobody.url() + "/");
    EXPECT_FALSE(block_on_section(std::move(checking)));
    EXPECT_LT(Clock::now() - start, 5s);
}

}  // namespace
}  // namespace tolvane::collectors
