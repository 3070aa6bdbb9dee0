/*
 * Collects what the process-wide logger writes so that tests can search it. The constructor
 * installs a sink that appends to a store under a lock, and the readers copy from the store under
 * the same lock: contains() searches messages(), which strips the layout from records(). The
 * destructor installs a sink that drops its input.
 */
#include "support/log_capture.hpp"

#include <algorithm>
#include <mutex>

#include "log/setup.hpp"

namespace tolvane::testing {
namespace {

/// Undoes the record layout: the text after the first "] ", each continuation indent dropped.
std::string message_of(std::string_view record) {
    // A record without "] " is taken whole. Otherwise "x] a\n    b" becomes "a\nb".
    const auto start = record.find("] ");
    std::string_view rest = start == std::string_view::npos ? record : record.substr(start + 2);
    std::string message;
    for (std::size_t at = 0; at < rest.size(); ++at) {
        message += rest[at];
        // The index still stands on the line feed, so adding 4 and the loop's own step lands just
        // past the indent.
        if (rest[at] == '\n' && rest.substr(at + 1).starts_with("    "))
            at += 4;
    }
    return message;
}

}  // namespace

struct LogCapture::Store {
    mutable std::mutex mutex;
    std::vector<std::string> records;
};

LogCapture::LogCapture(std::string_view filter) : store_(std::make_shared<Store>()) {
    // The sink shares the store, so a record still being written after destruction is harmless.
    log::install(filter, log::WriteStyle::Never, [store = store_](std::string_view record) {
        if (record.ends_with('\n'))
            record.remove_suffix(1);
        const std::lock_guard lock(store->mutex);
        store->records.emplace_back(record);
    });
}

LogCapture::~LogCapture() {
    log::install("off", log::WriteStyle::Never, [](std::string_view) {});
}

std::vector<std::string> LogCapture::records() const {
    // The copy is complete before the lock is released, so callers can walk it while other threads
    // go on logging.
    const std::lock_guard lock(store_->mutex);
    return store_->records;
}

std::vector<std::string> LogCapture::messages() const {
    std::vector<std::string> messages;
    for (const std::string& record : records())
        messages.push_back(message_of(record));
    return messages;
}

bool LogCapture::contains(std::string_view message_substring) const {
    const std::vector<std::string> all = messages();
    return std::ranges::any_of(all, [&](const std::string& message) {
        return message.find(message_substring) != std::string::npos;
    });
}

}  // namespace tolvane::testing
