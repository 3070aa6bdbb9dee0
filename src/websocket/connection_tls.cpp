// Opening, second step: TLS, with the server's certificate chain and name checked.
#include <fmt/format.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include "websocket/connection_steps.hpp"
#include "websocket/connection_stream.hpp"

namespace tolvane::websocket {
namespace {

/// Server Name Indication and the name check; an IP literal is checked as an address instead.
std::expected<void, std::string> expect_server_name(SSL* ssl, const std::string& host) {
    // The parsed value is thrown away; the error code alone matters, since it tells a name from an
    // IP literal. A name goes into both SNI and the host check, while a literal such as ::1 sets
    // just the address check, because SNI carries DNS names only.
    beast::error_code not_an_address;
    asio::ip::make_address(host, not_an_address);
    const bool ok = not_an_address
                        ? SSL_set_tlsext_host_name(ssl, host.c_str()) == 1 &&
                              SSL_set1_host(ssl, host.c_str()) == 1
                        : X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) == 1;
    if (!ok)
        return std::unexpected(fmt::format("cannot set up TLS for host {}", host));
    return {};
}

// Looks at OpenSSL's verification result first, since it names the cause, such as an expired
// certificate, more exactly than the handshake error does. When the result is X509_V_OK, the
// error's own text is used.
std::string describe_tls_failure(SSL* ssl, const beast::error_code& error) {
    const long verify_result = SSL_get_verify_result(ssl);
    if (verify_result != X509_V_OK) {
        return fmt::format("TLS handshake failed: certificate verify failed: {}",
                           X509_verify_cert_error_string(verify_result));
    }
    return fmt::format("TLS handshake failed: {}", error.message());
}

}  // namespace

asio::awaitable<std::expected<void, std::string>> handshake_tls(Connection& connection,
                                                                const WsUrl& url) {
    auto& tls = connection.stream.next_layer();
    // Has to come before the handshake: the ClientHello carries the server name, and the
    // certificate is matched against the expected host while the handshake runs.
    if (auto named = expect_server_name(tls.native_handle(), url.host); !named)
        co_return std::unexpected(named.error());
    auto [tls_error] = co_await tls.async_handshake(ssl::stream_base::client, try_await);
    if (tls_error)
        co_return std::unexpected(describe_tls_failure(tls.native_handle(), tls_error));
    co_return std::expected<void, std::string>{};
}

}  // namespace tolvane::websocket
