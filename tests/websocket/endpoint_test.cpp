/*
 * Checks the two steps from a configured base address to a connection: endpoint_url builds the
 * session's address, and parse_ws_url splits such an address into the parts needed to connect, or
 * refuses it.
 */
#include "websocket/endpoint.hpp"

#include <gtest/gtest.h>

namespace tolvane::websocket {
namespace {

// Any number of trailing slashes is dropped before the path is added, and a port is kept. Plain
// http becomes ws, not wss.
TEST(EndpointUrl, BuildsThePathAndTurnsHttpSchemesIntoWebSocketSchemes) {
    struct Case {
        const char* base;
        const char* expected;
    };
    const Case cases[] = {
        {"wss://support.example", "wss://support.example/api/ws/client/ABC234"},
        {"wss://support.example/", "wss://support.example/api/ws/client/ABC234"},
        {"wss://support.example///", "wss://support.example/api/ws/client/ABC234"},
        {"https://support.example", "wss://support.example/api/ws/client/ABC234"},
        {"http://support.example:8080/", "ws://support.example:8080/api/ws/client/ABC234"},
        {"ws://support.example", "ws://support.example/api/ws/client/ABC234"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(endpoint_url(c.base, "ABC234"), c.expected) << c.base;
    }
}

TEST(ParseWsUrl, SplitsHostPortAndTarget) {
    struct Case {
        const char* url;
        WsUrl expected;
    };
    // The expected parts are host, port, authority and target. A missing port becomes 443 but
    // stays out of the authority; an IPv6 address loses its brackets as host and keeps them in the
    // authority. A query with no path gets a slash before it.
    const Case cases[] = {
        {"wss://support.example/api/ws/client/X",
         {"support.example", "443", "support.example", "/api/ws/client/X"}},
        {"wss://localhost:8443/a?b=c", {"localhost", "8443", "localhost:8443", "/a?b=c"}},
        {"wss://[::1]:9000/x", {"::1", "9000", "[::1]:9000", "/x"}},
        {"wss://host", {"host", "443", "host", "/"}},
        {"wss://host?q", {"host", "443", "host", "/?q"}},
    };
    for (const auto& c : cases) {
        const auto parts = parse_ws_url(c.url);
        // A fatal check, because the lines below dereference the result.
        ASSERT_TRUE(parts) << c.url << ": " << parts.error();
        EXPECT_EQ(parts->host, c.expected.host) << c.url;
        EXPECT_EQ(parts->port, c.expected.port) << c.url;
        EXPECT_EQ(parts->authority, c.expected.authority) << c.url;
        EXPECT_EQ(parts->target, c.expected.target) << c.url;
    }
}

TEST(ParseWsUrl, RefusesWhatItCannotConnectToSafely) {
    // Plain ws is refused here although endpoint_url can produce it. Port 65536 is one past the
    // highest, and "+443" and "12a" show that a port must be digits throughout, which a lenient
    // number parser would let pass.
    for (const char* url : {"ws://support.example/x", "support.example", "wss:///x", "wss://:443/x",
                            "wss://host:99999/", "wss://host:65536/", "wss://host:+443/",
                            "wss://host:12a/", "wss://[::1/x", "wss://user@host/"}) {
        EXPECT_FALSE(parse_ws_url(url)) << url;
    }
}

}  // namespace
}  // namespace tolvane::websocket
