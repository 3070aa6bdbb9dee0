/// The native end of the bridge: page messages in, calls dispatched, replies back to the page.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "host/dispatcher.hpp"
#include "host/page_channel.hpp"

namespace tolvane::host {

/// Every frame of every document in the web view can post to the bridge's message handler, and
/// the address shown at the moment a message is handled says nothing about who posted it. So
/// each load of the top frame gets a fresh proof, known only to the bridge injected into that
/// document, and a message counts as the page's only when it carries the proof of the document
/// shown. A load that never shows its document (a failed or abandoned one) changes nothing.
class PageBridge {
  public:
    /// `dispatcher` must outlive the bridge.
    PageBridge(const CommandDispatcher& dispatcher, std::shared_ptr<PageChannel> channel,
               std::string window_label);

    /// A new document starts loading in the top frame: returns the proof it will carry, to be
    /// handed to that document's bridge alone. The document shown keeps its own proof until
    /// `commit_load`. Main thread only.
    std::string prepare_load();

    /// The document of the load prepared last is now the one shown: only its proof counts from
    /// now on, and replies still due to the documents before it are dropped. Main thread only.
    void commit_load();

    /// Handles one message posted to the bridge's handler. Without the current proof it is
    /// refused with a warning and goes nowhere; without a call id it is dropped with a warning;
    /// a call that cannot be decoded is rejected; any other call is dispatched. Main thread only.
    void on_message(std::string_view message) const;

  private:
    const CommandDispatcher& dispatcher_;
    std::shared_ptr<PageChannel> channel_;
    std::string window_label_;
    std::string proof_;       // of the document shown
    std::string next_proof_;  // of the document loading, if it ever shows
};

}  // namespace tolvane::host
