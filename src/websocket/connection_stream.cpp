/*
 * Keeps a peer from holding up an open WebSocket: separate timers for a write, for closing and for
 * a stalled read each end in abort(), which closes the socket. The stream's control callback and
 * its TLS layer report activity here, and one shared counter tells a working read from a stuck
 * one. Outcomes reach the waiting reader through deliver(), possibly before Beast's own read
 * completes. The flags and counters are plain members, so calls belong on the strand.
 */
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

Connection::Connection(const asio::any_io_executor& executor, const WsTimeLimits& limits)
    : strand(asio::make_strand(executor)),
      tls_context(make_tls_context()),
      names(strand),
      stream(strand, tls_context, *this),
      outcome_ready(strand),
      limits_(limits),
      close_timer_(strand),
      stall_timer_(strand),
      write_timer_(strand) {
    // Captures a bare pointer because the stream is a member, and shared_from_this() does not work
    // yet inside a constructor.
    stream.control_callback(
        [this](beast::websocket::frame_type kind, beast::string_view) { on_control_frame(kind); });
}

void Connection::abort() {
    // Writes that the close below cuts short find this flag in write_ended and count as written.
    given_up_ = true;
    names.cancel();
    beast::error_code ignored;
    socket().close(ignored);
}

void Connection::size_send_buffer() {
    if (limits_.send_buffer <= 0)
        return;
    beast::error_code ignored;  // the system's size serves as well
    socket().set_option(asio::socket_base::send_buffer_size(limits_.send_buffer), ignored);
}

void Connection::deliver(Incoming incoming) {
    ++progress_;
    // After a close message the control callback delivers first; the read's own completion then
    // finds no reader waiting and stops here.
    if (!reading)
        return;
    reading = false;
    outcome = std::move(incoming);
    // Cancelling wakes a reader that is already waiting; one that has not begun to wait sees
    // `reading` false and skips the wait.
    outcome_ready.cancel();
}

void Connection::on_control_frame(beast::websocket::frame_type kind) {
    ++progress_;
    if (kind == beast::websocket::frame_type::ping && on_ping) {
        on_ping();
    } else if (kind == beast::websocket::frame_type::close) {
        // Beast goes on to answer the close and to shut TLS down before its read completes; the
        // reader learns of the close now, and the rest is bounded.
        bound_closing();
        deliver(received_close(stream));
    }
}

void Connection::write_started() {
    ++progress_;
    if (!opened_ || given_up_)
        return;
    if (!stream.is_open())
        bound_closing();
    write_pending_ = true;
    write_timer_.expires_after(limits_.send);
    // A handler already queued when its write ends arrives without an error. If write 7 has ended
    // and write 8 is pending, only the serial, 7 against 8, keeps it from ending write 8.
    write_timer_.async_wait(
        [self = shared_from_this(), serial = ++write_serial_](beast::error_code error) {
            if (error || !self->write_pending_ || self->write_serial_ != serial)
                return;
            self->write_timed_out_ = true;
            ++self->writes_timed_out_;
            self->abort();
        });
}

WriteOutcome Connection::write_ended(WriteOutcome reported, std::size_t size) {
    if (write_pending_) {
        write_pending_ = false;
        write_timer_.cancel();
    }
    // Tested before given_up_, which the time-out's abort also set; the other order would report
    // the timed-out write as written.
    if (write_timed_out_) {
        write_timed_out_ = false;
        return {beast::error::timeout, 0};
    }
    if (given_up_) {
        ++dropped_writes_;
        return {{}, size};
    }
    return reported;
}

void Connection::check_reader(std::uint64_t before) {
    if (!reading || closing_ || given_up_)
        return;
    asio::post(strand, [self = shared_from_this(), before] {
        if (self->reading && self->progress_ == before)
            self->bound_stalled_reader(before);
    });
}

void Connection::bound_stalled_reader(std::uint64_t before) {
    // Setting a new expiry cancels an earlier wait, whose handler then gets an error and does
    // nothing.
    stall_timer_.expires_after(limits_.close);
    stall_timer_.async_wait([self = shared_from_this(), before](beast::error_code error) {
        if (!error && self->reading && self->progress_ == before)
            self->abort();
    });
}

void Connection::bound_closing() {
    if (closing_)
        return;
    closing_ = true;
    close_timer_.expires_after(limits_.close);
    close_timer_.async_wait([self = shared_from_this()](beast::error_code error) {
        if (!error)
            self->abort();
    });
}

void Connection::shut_down_in_background() {
    // Does nothing if a close message already started the clock, so the earlier deadline stands.
    bound_closing();
    // If the close limit passes first, abort() closes the socket and this shutdown ends with an
    // error; the socket is closed either way, so the error is ignored.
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
