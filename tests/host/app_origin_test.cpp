// Which addresses count as the app-local origin: the bridge serves pages there and nowhere else,
// so a look-alike host, port, user part or scheme must not pass.
#include "host/app_origin.hpp"

#include <gtest/gtest.h>

namespace tolvane::host {
namespace {

TEST(IsAppLocal, AcceptsTheOriginAndWhatLiesUnderItOnly) {
    struct Case {
        const char* uri;
        bool app_local;
    };
    const Case cases[] = {
        {"tolvane://localhost", true},
        {"tolvane://localhost/", true},
        {"tolvane://localhost/index.html", true},
        {"tolvane://localhost?view=report", true},
        {"tolvane://localhost#top", true},
        {"tolvane://localhost.evil/", false},
        {"tolvane://localhost:8080/", false},
        {"tolvane://localhost@x/", false},
        {"tolvane://localhostx", false},
        {"TOLVANE://localhost/", false},
        {"https://localhost/", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_app_local(c.uri), c.app_local) << c.uri;
}

}  // namespace
}  // namespace tolvane::host
