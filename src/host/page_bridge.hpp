/// The native end of the bridge: page messages in, calls dispatched, replies back to the page.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "host/dispatcher.hpp"
#include "host/page_channel.hpp"

namespace tolvane::host {

class PageBridge {
  public:
    /// `dispatcher` must outlive the bridge.
    PageBridge(const CommandDispatcher& dispatcher, std::shared_ptr<PageChannel> channel,
               std::string window_label);

    /// Handles one message the page posted; calls of pages outside the app-local origin are
    /// refused. Main thread only.
    void on_message(std::string_view message, std::string_view page_uri) const;

  private:
    const CommandDispatcher& dispatcher_;
    std::shared_ptr<PageChannel> channel_;
    std::string window_label_;
};

}  // namespace tolvane::host
