// A block-list hosts file of tens of MiB, the only place that knows the server's name: both the
// DNS check and the session's connect answer from it, and the file is never held whole.
#include <gtest/gtest.h>

#include "collectors/network/connectivity.hpp"
#include "collectors/section_runtime.hpp"
#include "support/files.hpp"
#include "support/fixtures.hpp"
#include "support/memory.hpp"
#include "support/python_peer.hpp"
#include "support/scoped_env.hpp"
#include "websocket/test_peer.hpp"
#include "websocket/ws_client.hpp"

namespace tolvane::websocket {
namespace {

constexpr const char* SERVER_NAME = "support.tolvane.test";

/// 20 MiB of blocked names, then the server's name on the loopback.
std::string block_list() {
    std::string text;
    while (text.size() < (20u << 20))
        text += "0.0.0.0 ads-" + std::to_string(text.size()) + ".blocked.example\n";
    return text + "127.0.0.1 " + SERVER_NAME + "\n";
}

TEST(BlockListHostsFile, AnswersTheDnsCheckAndTheConnectWithoutBeingHeldWhole) {
    testing::TempDir files;
    testing::write_file(files.path() / "hosts", block_list());
    testing::write_file(files.path() / "resolv.conf",
                        "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n");
    const testing::ScopedEnv hosts("CARES_HOSTS", (files.path() / "hosts").string());
    // The name server knows no such name: only the hosts file can answer.
    testing::PythonPeer name_server(testing::fixture_path("network/dns_responder.py"));
    testing::TestPki pki({SERVER_NAME});
    const testing::ScopedEnv trust("SSL_CERT_FILE", pki.ca_file().string());
    testing::WsPeer peer("tls", pki);
    runtime::Runtime runtime(2);
    WsClient client(
        "ABC234", {},
        {.resolv_conf = files.path() / "resolv.conf", .name_server_port = name_server.port()});

    const testing::PeakRise peak;
    auto check = collectors::check_dns(SERVER_NAME, {.resolv_conf = files.path() / "resolv.conf",
                                                     .name_server_port = name_server.port()});
    EXPECT_TRUE(collectors::block_on_section(std::move(check)));
    const auto url = std::string("wss://") + SERVER_NAME + ":" + std::to_string(peer.port());
    const auto connected = testing::run_task(runtime, client.connect(url));
    EXPECT_TRUE(connected) << connected.error();
    if (!testing::MEMORY_FIGURES_INFLATED) {
        EXPECT_LT(peak.kib(), 8u << 10);
    }
}

}  // namespace
}  // namespace tolvane::websocket
