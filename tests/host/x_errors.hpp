/// X errors as test failures: Xlib's own handler ends the whole test program at the first error.
#pragma once

using Display = struct _XDisplay;

namespace tolvane::testing {

/// From now on, an X error on `display` fails the running test with the request that caused it
/// named, and the call that made the request goes on.
void fail_tests_on_x_errors(Display* display);

/// Before `display` is closed: drops what was kept to name its requests.
void forget_x_errors_of(Display* display);

}  // namespace tolvane::testing
