// The tests' own X client: an X error it causes fails the test with the request named, and the
// client goes on working, where Xlib's own handler would end the whole test program.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "window_program.hpp"
#include "x_client.hpp"

namespace tolvane::testing {
namespace {

TEST_F(WindowTest, AnXErrorFailsTheTestWithTheRequestNamedAndTheClientGoesOn) {
    XClient screen(*display_);
    // No window has the id 0x1: a core request.
    EXPECT_NONFATAL_FAILURE(screen.resize("0x1", 10, 10),
                            "X error BadWindow (invalid Window parameter) on request "
                            "X_ConfigureWindow (major opcode 12, minor 0), resource 0x1");
    // The client goes on: its next request is made, and fails on its own.
    EXPECT_NONFATAL_FAILURE(
        EXPECT_FALSE(screen.image("0x1")),
        "BadWindow (invalid Window parameter) on request X_GetWindowAttributes");
}

}  // namespace
}  // namespace tolvane::testing
