/// Sends file descriptor 2 into a pipe for a while and collects what is written there.
#pragma once

#include <string>
#include <thread>

namespace tolvane::testing {

class StderrCapture {
  public:
    StderrCapture();
    /// Restores file descriptor 2 when `finish` was not called.
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    /// Restores file descriptor 2 and returns everything written to it meanwhile.
    std::string finish();

  private:
    int saved_stderr_ = -1;
    std::thread reader_;
    std::string text_;
};

}  // namespace tolvane::testing
