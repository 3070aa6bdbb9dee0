#include "websocket/connection_stream.hpp"

#include <fmt/format.h>

namespace tolvane::websocket {
namespace {

/// Set up before the stream is made: OpenSSL copies the verify mode into each new connection.
ssl::context make_tls_context() {
    ssl::context context(ssl::context::tls_client);
    context.set_default_verify_paths();
    context.set_verify_mode(ssl::verify_peer);
    return context;
}

}  // namespace

Connection::Connection(const asio::any_io_executor& executor, std::chrono::milliseconds close_limit)
    : strand(asio::make_strand(executor)),
      tls_context(make_tls_context()),
      names(strand),
      stream(strand, tls_context, *this),
      outcome_ready(strand),
      close_limit_(close_limit),
      close_timer_(strand) {
    stream.control_callback(
        [this](beast::websocket::frame_type kind, beast::string_view) { on_control_frame(kind); });
}

void Connection::abort() {
    names.cancel();
    beast::error_code ignored;
    socket().close(ignored);
}

void Connection::deliver(Incoming incoming) {
    if (!reading)
        return;
    reading = false;
    outcome = std::move(incoming);
    outcome_ready.cancel();
}

void Connection::on_control_frame(beast::websocket::frame_type kind) {
    if (kind == beast::websocket::frame_type::ping && on_ping) {
        on_ping();
    } else if (kind == beast::websocket::frame_type::close) {
        // Beast goes on to answer the close and to shut TLS down before its read completes; the
        // reader learns of the close now, and the rest is bounded.
        bound_closing();
        deliver(received_close(stream));
    }
}

void Connection::before_write() {
    if (opened_ && !stream.is_open())
        bound_closing();
}

void Connection::bound_closing() {
    if (closing_)
        return;
    closing_ = true;
    close_timer_.expires_after(close_limit_);
    close_timer_.async_wait([self = shared_from_this()](beast::error_code error) {
        if (!error)
            self->abort();
    });
}

void Connection::shut_down_in_background() {
    bound_closing();
    stream.next_layer().async_shutdown([self = shared_from_this()](beast::error_code) {
        self->close_timer_.cancel();
        beast::error_code ignored;
        self->socket().close(ignored);
    });
}

CloseMessage received_close(const Stream& stream) {
    const auto& reason = stream.reason();
    if (reason.code == beast::websocket::close_code::none)
        return CloseMessage{};
    return CloseMessage{CloseFrame{static_cast<std::uint16_t>(reason.code),
                                   std::string(reason.reason.data(), reason.reason.size())}};
}

std::string describe_limit(std::chrono::milliseconds limit) {
    if (limit.count() % 1000 == 0)
        return fmt::format("timed out after {} s", limit.count() / 1000);
    return fmt::format("timed out after {} ms", limit.count());
}

Watchdog::Watchdog(const std::shared_ptr<Connection>& connection, std::chrono::milliseconds limit)
    : state_(std::make_shared<State>()), timer_(connection->strand, limit) {
    timer_.async_wait([state = state_, connection](beast::error_code error) {
        if (error || state->dismissed)
            return;
        state->expired = true;
        connection->abort();
    });
}

Watchdog::~Watchdog() {
    state_->dismissed = true;
    timer_.cancel();
}

}  // namespace tolvane::websocket
