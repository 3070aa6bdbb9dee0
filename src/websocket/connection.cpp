/*
 * Opens a WebSocket over TLS and TCP, then sends and reads whole messages on it with coroutines.
 * The three public functions at the end copy the connection's strand, spawn their steps on it and
 * await the result from the caller's executor. Opening resolves, connects, secures and upgrades in
 * that order under one time limit; a send has its own limit and a read has none. A limit that
 * passes closes the socket, so the pending operation fails and the expiry flag supplies the error
 * text. The spawned steps hold a shared_ptr, which keeps the connection alive until they finish.
 */
#include "websocket/connection.hpp"

#include <fmt/format.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace tolvane::websocket {

namespace beast = boost::beast;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Strand = asio::strand<asio::any_io_executor>;
using Stream = beast::websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

/// Every operation on the stream runs on its strand, so the read loop and a send never touch it
/// from two threads at once.
class Connection {
  public:
    explicit Connection(const asio::any_io_executor& executor)
        : strand(asio::make_strand(executor)),
          tls_context(make_tls_context()),
          resolver(strand),
          stream(strand, tls_context) {}

    /// Ends whatever the connection waits on: a resolution, the socket's operations.
    void abort() {
        // The lookup runs before there is a connected socket to close, so it needs a cancel of its
        // own.
        resolver.cancel();
        // Pending connects, reads and writes complete with an error; neither a close frame nor a
        // TLS close_notify is sent.
        beast::get_lowest_layer(stream).close();
    }

    Strand strand;
    ssl::context tls_context;  // declared before the stream, which must not outlive it
    tcp::resolver resolver;
    Stream stream;
    beast::flat_buffer read_buffer;
    // Replaced at the start of each read and empty before the first, so the control callback tests
    // it before calling.
    std::function<void()> on_ping;

  private:
    static ssl::context make_tls_context() {
        ssl::context context(ssl::context::tls_client);
        context.set_default_verify_paths();
        // An OpenSSL client does not enforce the chain by default; without this an untrusted
        // certificate would not stop the handshake.
        context.set_verify_mode(ssl::verify_peer);
        return context;
    }
};

namespace {

// Named once: g++ 12 mishandles temporaries built inside a co_await expression.
constexpr auto try_await = asio::as_tuple(asio::use_awaitable);

std::string describe_limit(std::chrono::milliseconds limit) {
    // 2000 ms reads "timed out after 2 s", while 1500 ms stays "timed out after 1500 ms" rather
    // than being cut to 1 s.
    if (limit.count() % 1000 == 0)
        return fmt::format("timed out after {} s", limit.count() / 1000);
    return fmt::format("timed out after {} ms", limit.count());
}

/// Aborts the connection when the limit passes before the watchdog is dismissed (destroyed).
class Watchdog {
  public:
    Watchdog(const std::shared_ptr<Connection>& connection, std::chrono::milliseconds limit)
        : state_(std::make_shared<State>()), timer_(connection->strand, limit) {
        timer_.async_wait([state = state_, connection](beast::error_code error) {
            // Cancelling cannot recall a handler that is already queued: it arrives without an
            // error, and the dismissed flag alone keeps it from closing a connection whose step
            // has finished.
            if (error || state->dismissed)
                return;
            state->expired = true;
            connection->abort();
        });
    }
    ~Watchdog() {
        // The flags are plain bools shared with the timer's handler, so a watchdog must be
        // destroyed on the connection's strand.
        state_->dismissed = true;
        timer_.cancel();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    bool expired() const { return state_->expired; }

  private:
    // Shared with the timer's handler, which may run after the watchdog is gone.
    struct State {
        bool dismissed = false;
        bool expired = false;
    };
    std::shared_ptr<State> state_;
    asio::steady_timer timer_;
};

/// Server Name Indication and the name check; an IP literal is checked as an address instead.
std::expected<void, std::string> expect_server_name(SSL* ssl, const std::string& host) {
    beast::error_code not_an_address;
    asio::ip::make_address(host, not_an_address);
    // The parse error picks the branch: a host that is not an address is a DNS name and needs both
    // calls to succeed. SNI cannot carry an IP literal, so that branch sets the certificate check
    // alone.
    const bool ok = not_an_address
                        ? SSL_set_tlsext_host_name(ssl, host.c_str()) == 1 &&
                              SSL_set1_host(ssl, host.c_str()) == 1
                        : X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) == 1;
    if (!ok)
        return std::unexpected(fmt::format("cannot set up TLS for host {}", host));
    return {};
}

std::string describe_tls_failure(SSL* ssl, const beast::error_code& error) {
    // The handshake's own error says little about a rejected certificate, so the reason is read
    // from OpenSSL. Failures unrelated to the certificate leave X509_V_OK here and fall through to
    // the general message.
    const long verify_result = SSL_get_verify_result(ssl);
    if (verify_result != X509_V_OK) {
        return fmt::format("TLS handshake failed: certificate verify failed: {}",
                           X509_verify_cert_error_string(verify_result));
    }
    return fmt::format("TLS handshake failed: {}", error.message());
}

/// The steps of opening, on the strand; yields the handshake's response status.
asio::awaitable<std::expected<std::string, std::string>> handshake(Connection& connection,
                                                                   const WsUrl& url) {
    auto [resolve_error, endpoints] =
        co_await connection.resolver.async_resolve(url.host, url.port, try_await);
    if (resolve_error) {
        co_return std::unexpected(
            fmt::format("failed to resolve {}: {}", url.host, resolve_error.message()));
    }

    auto& socket = beast::get_lowest_layer(connection.stream);
    // Tries the resolved endpoints in turn until one connects.
    auto [connect_error, endpoint] = co_await socket.async_connect(endpoints, try_await);
    if (connect_error) {
        co_return std::unexpected(
            fmt::format("failed to connect to {}: {}", url.authority, connect_error.message()));
    }

    auto& tls = connection.stream.next_layer();
    // Must precede the handshake: the server name goes out in the first TLS message, and the
    // expected name is checked during verification.
    if (auto named = expect_server_name(tls.native_handle(), url.host); !named) {
        co_return std::unexpected(named.error());
    }
    auto [tls_error] = co_await tls.async_handshake(ssl::stream_base::client, try_await);
    if (tls_error)
        co_return std::unexpected(describe_tls_failure(tls.native_handle(), tls_error));

    // We send no request headers of our own.
    connection.stream.set_option(
        beast::websocket::stream_base::decorator([](beast::websocket::request_type& request) {
            request.erase(beast::http::field::user_agent);
        }));
    beast::websocket::response_type response;
    auto [ws_error] =
        co_await connection.stream.async_handshake(response, url.authority, url.target, try_await);
    // The response is filled in even when the server refuses, so a 403 reads "WebSocket handshake
    // declined: HTTP 403 Forbidden". The phrase is Beast's for that number, not the server's
    // wording.
    if (ws_error == beast::websocket::error::upgrade_declined) {
        co_return std::unexpected(fmt::format("WebSocket handshake declined: HTTP {} {}",
                                              response.result_int(),
                                              beast::http::obsolete_reason(response.result())));
    }
    if (ws_error) {
        co_return std::unexpected(
            fmt::format("WebSocket handshake failed: {}", ws_error.message()));
    }
    co_return fmt::format("{} {}", response.result_int(),
                          beast::http::obsolete_reason(response.result()));
}

asio::awaitable<std::expected<OpenedConnection, std::string>> open_on_strand(
    std::shared_ptr<Connection> connection, WsUrl url, std::chrono::milliseconds time_limit) {
    std::expected<std::string, std::string> status;
    {
        // The inner scope disarms the limit once the steps are over; left armed, it would later
        // close a connection that had opened in time.
        Watchdog watchdog(connection, time_limit);
        status = co_await handshake(*connection, url);
        // An expiry queued just before the last step finished has still closed the socket.
        if (watchdog.expired())
            status = std::unexpected(describe_limit(time_limit));
    }
    if (!status)
        co_return std::unexpected(status.error());

    // The callback is stored inside the stream, which the connection owns. A shared_ptr here would
    // make a cycle and the connection would never be freed, hence the raw pointer.
    connection->stream.control_callback(
        [raw = connection.get()](beast::websocket::frame_type kind, beast::string_view) {
            if (kind == beast::websocket::frame_type::ping && raw->on_ping)
                raw->on_ping();
        });
    connection->stream.text(true);
    co_return OpenedConnection{std::move(connection), std::move(*status)};
}

asio::awaitable<std::expected<void, std::string>> send_on_strand(
    std::shared_ptr<Connection> connection, std::string text,
    std::chrono::milliseconds time_limit) {
    // One limit covers the whole message, however many writes it takes. The text lives in this
    // coroutine's frame, so the buffer stays valid until the write completes.
    Watchdog watchdog(connection, time_limit);
    auto [error, written] = co_await connection->stream.async_write(asio::buffer(text), try_await);
    // Expiry is tested before the error because the abort makes the write fail as cancelled, which
    // would hide the time-out. It also counts when the write succeeded, since the socket is closed
    // by then.
    if (watchdog.expired())
        co_return std::unexpected(describe_limit(time_limit));
    if (error)
        co_return std::unexpected(error.message());
    co_return std::expected<void, std::string>{};
}

asio::awaitable<Incoming> read_on_strand(std::shared_ptr<Connection> connection,
                                         std::function<void()> on_ping) {
    connection->on_ping = std::move(on_ping);
    auto& buffer = connection->read_buffer;
    // A read appends to the buffer, so a message left from the last read would be joined to the
    // next one.
    buffer.clear();
    auto [error, size] = co_await connection->stream.async_read(buffer, try_await);
    // A close message and a clean end of TLS both arrive as errors, so they are picked out before
    // the general failure test.
    if (error == beast::websocket::error::closed) {
        const auto& reason = connection->stream.reason();
        // A close message without a payload has no code and yields an empty frame; code 1000 with
        // reason "bye" yields CloseFrame{1000, "bye"}.
        if (reason.code == beast::websocket::close_code::none)
            co_return CloseMessage{};
        co_return CloseMessage{CloseFrame{static_cast<std::uint16_t>(reason.code),
                                          std::string(reason.reason.data(), reason.reason.size())}};
    }
    // The peer ended TLS cleanly without a close message.
    if (error == asio::error::eof)
        co_return EndOfStream{};
    if (error)
        co_return ReadFailure{error.message()};
    if (!connection->stream.got_text())
        co_return BinaryMessage{};
    co_return TextMessage{beast::buffers_to_string(buffer.data())};
}

}  // namespace

asio::awaitable<std::expected<OpenedConnection, std::string>> open_connection(
    const WsUrl& url, std::chrono::milliseconds time_limit) {
    auto connection = std::make_shared<Connection>(co_await asio::this_coro::executor);
    // Copied first, because the pointer is moved into the steps on the next line and co_spawn
    // still needs the strand.
    auto strand = connection->strand;
    auto steps = open_on_strand(std::move(connection), url, time_limit);
    // The steps have not begun yet: an awaitable starts when it is awaited or spawned, so their
    // first line already runs on the strand.
    co_return co_await asio::co_spawn(strand, std::move(steps), asio::use_awaitable);
}

asio::awaitable<std::expected<void, std::string>> send_text(std::shared_ptr<Connection> connection,
                                                            std::string text,
                                                            std::chrono::milliseconds time_limit) {
    auto strand = connection->strand;
    auto steps = send_on_strand(std::move(connection), std::move(text), time_limit);
    co_return co_await asio::co_spawn(strand, std::move(steps), asio::use_awaitable);
}

asio::awaitable<Incoming> read_next(std::shared_ptr<Connection> connection,
                                    std::function<void()> on_ping) {
    auto strand = connection->strand;
    auto steps = read_on_strand(std::move(connection), std::move(on_ping));
    co_return co_await asio::co_spawn(strand, std::move(steps), asio::use_awaitable);
}

}  // namespace tolvane::websocket
