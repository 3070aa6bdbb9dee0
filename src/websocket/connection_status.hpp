/// The support session's state as the page sees it.
#pragma once

#include <string>

namespace tolvane::websocket {

struct ConnectionStatus {
    bool connected = false;
    std::string code;
    bool agent_connected = false;
};

}  // namespace tolvane::websocket
