/// Capturing the process-wide logger's records in tests.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::testing {

/// Installs a logger that keeps every record (without colour) for its lifetime, then leaves a
/// silent logger behind. Records may arrive from many threads at once.
class LogCapture {
  public:
    explicit LogCapture(std::string_view filter = "trace");
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    /// Each full formatted record, without its final newline.
    std::vector<std::string> records() const;
    /// The message texts only (continuation indents removed).
    std::vector<std::string> messages() const;
    /// Whether any message contains `message_substring`.
    bool contains(std::string_view message_substring) const;

  private:
    struct Store;
    std::shared_ptr<Store> store_;
};

}  // namespace tolvane::testing
