/*
 * Feeds launchctl-style job listings to parse_launchd_service_state and compares the answer:
 * "active" when a line gives a PID other than 0, "loaded" when none does, and no value when the
 * text says that the service could not be found.
 */
#include "collectors/security/parse.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace tolvane::collectors {
namespace {

struct StateCase {
    std::string_view name;
    std::string_view listing;
    std::optional<std::string> state;
};

TEST(ParseLaunchdServiceState, ReadsThePidLinesOfTheJobListing) {
    // The match is exact in case and blanks: `"PID" = 412` counts, `"PID"=412` does not. A PID of
    // 0 does not end the search, so a later 77 still gives "active". The not-found message wins
    // even over a live PID.
    const StateCase cases[] = {
        {"tab-indented live PID",
         "{\n\t\"Label\" = \"com.ninjarmm.agent\";\n\t\"PID\" = 412;\n};\n", "active"},
        {"no PID line", "{\n\t\"Label\" = \"com.ninjarmm.agent\";\n\t\"LastExitStatus\" = 0;\n};\n",
         "loaded"},
        {"PID without blanks does not count", "{\n\t\"PID\"=412;\n};\n", "loaded"},
        {"PID without the blank after the sign", "{\n\t\"PID\" =412;\n};\n", "loaded"},
        {"PID 0 then another", "{\n\t\"PID\" = 0;\n\t\"PID\" = 77;\n};\n", "active"},
        {"PID 0 only", "{\n\t\"PID\" = 0;\n};\n", "loaded"},
        {"semicolons after 0", "\"PID\" = 0;;;\r\n", "loaded"},
        {"carriage returns", "{\r\n\t\"PID\" = 4121;\r\n};\r\n", "active"},
        {"lower-case key", "{\n\t\"pid\" = 412;\n};\n", "loaded"},
        {"empty output", "", "loaded"},
        {"unknown job", "Could not find service \"com.duo.desktop\" in domain for port\n",
         std::nullopt},
        {"unknown job mentioned anywhere", "{\n\t\"PID\" = 412;\n};\nCould not find service\n",
         std::nullopt},
    };
    for (const StateCase& c : cases) {
        EXPECT_EQ(parse_launchd_service_state(c.listing), c.state) << c.name;
    }
}

}  // namespace
}  // namespace tolvane::collectors
