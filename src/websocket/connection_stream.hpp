/// The Beast stream under a Connection, and what its steps share. Boost.Beast and Asio's TLS
/// headers are slow to compile: only the websocket sources that work on the stream include this.
#pragma once

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/buffer_traits.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/async_dns_lookup.hpp"
#include "websocket/connection.hpp"

namespace tolvane::websocket {

namespace beast = boost::beast;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Strand = asio::strand<asio::any_io_executor>;

/// The TLS layer under the WebSocket, which knows its connection. Having our own type in the
/// stream's type also makes Beast find our `async_teardown` below.
class SessionTls : public ssl::stream<tcp::socket> {
  public:
    SessionTls(const Strand& strand, ssl::context& context, Connection& connection)
        : ssl::stream<tcp::socket>(strand, context), connection(connection) {}

    /// Every write of the WebSocket passes here, Beast's own pongs and close frames included, so
    /// the connection bounds each one and sees the close frame Beast writes when it fails the
    /// connection.
    template <class Buffers, class Handler>
    void async_write_some(const Buffers& buffers, Handler&& handler);

    /// Every read of the WebSocket passes here, so the connection sees when Beast has stopped
    /// reading without an outcome.
    template <class Buffers, class Handler>
    void async_read_some(const Buffers& buffers, Handler&& handler);

    Connection& connection;
};
using Stream = beast::websocket::stream<SessionTls>;

// Named once: g++ 12 mishandles temporaries built inside a co_await expression.
inline constexpr auto try_await = asio::as_tuple(asio::use_awaitable);

/// What one write of the TLS layer ends with, as Beast is to see it.
struct WriteOutcome {
    beast::error_code error;
    std::size_t written = 0;
};

/// Every operation on the stream runs on its strand, so the read loop and a send never touch it
/// from two threads at once.
///
/// The bounds below rely on how Beast's websocket::stream behaves in Boost 1.81 (checked there;
/// check again on an upgrade):
/// - one async_read and one async_write may be pending at once, and nothing else is started on
///   the stream while a write is pending;
/// - a read writes pongs, and a close frame after a close message or a protocol error, itself;
///   while a write is pending it waits for that write to end first, and meanwhile neither reads
///   nor writes (that is how a stalled read shows itself: see check_reader);
/// - a message goes out as frames of a few KiB (Beast fragments it), and between two frames the
///   waiting read writes its pong or its close frame; once the close frame is out, the rest of
///   the message is given up (operation_aborted);
/// - a write that fails ends the message being written, and the read waiting behind it then
///   completes with that error; a write reported as done lets both go on as if it were written.
class Connection : public std::enable_shared_from_this<Connection> {
  public:
    Connection(const asio::any_io_executor& executor, const WsTimeLimits& limits);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    /// Ends whatever the connection waits on: a name lookup, the socket's operations. Writes
    /// from then on are dropped as if written (see write_ended).
    void abort();

    bool given_up() const { return given_up_; }
    /// Whether closing has started: a close message, a protocol error or Beast's teardown.
    bool closing() const { return closing_; }
    /// How many writes have been dropped so far.
    std::uint64_t dropped_writes() const { return dropped_writes_; }
    /// How many writes the peer has left untaken for the write limit; each ended the connection.
    std::uint64_t writes_timed_out() const { return writes_timed_out_; }
    std::chrono::milliseconds write_limit() const { return limits_.send; }

    /// Sizes the socket's send buffer as the limits ask, once it is connected.
    void size_send_buffer();

    tcp::socket& socket() { return beast::get_lowest_layer(stream); }

    /// Hands the outcome of the read in progress to its reader; later outcomes of the same read
    /// are dropped.
    void deliver(Incoming incoming);

    /// Called once the WebSocket handshake has succeeded.
    void opened() { opened_ = true; }

    /// Called before each write of the WebSocket. Once the WebSocket has opened, the peer must
    /// take each write within the write limit, so a send that keeps moving is never cut. A write
    /// once the stream has stopped being open belongs to closing, which started with the close
    /// message or the protocol error and ends within the close limit from then on, however the
    /// peer takes the writes meanwhile. The upgrade's own writes, before the WebSocket opens, are
    /// the connect limit's.
    void write_started();

    /// The outcome Beast is to see of a write of `size` bytes that the TLS layer `reported`. A
    /// write that outlasted the write limit failed with a time-out. One that our abort cut, or
    /// that comes after it, counts as written: Beast then finishes what it was doing and a read
    /// reports the error it met (a protocol error, say) rather than our cancellation.
    WriteOutcome write_ended(WriteOutcome reported, std::size_t size);

    /// Called when Beast asks the TLS layer for more input.
    void read_requested() { ++progress_; }

    /// Counts what the reader does: reads asked for, writes, control frames, outcomes.
    std::uint64_t reader_progress() const { return progress_; }

    /// Called after Beast's reading has run (a read started, or input arrived) from `before` on.
    /// A read that did nothing (asked for no input, wrote nothing, met no control frame and has
    /// no outcome) has met a protocol error, in new input or in what earlier input left, and
    /// waits for the write under way to end before it writes its close frame; the connection
    /// then ends within the close limit. Reading may also have only queued its next step, so the
    /// limit is applied only if it still has done nothing by then.
    void check_reader(std::uint64_t before);

    /// Beast's teardown after a close message or a protocol error: the TLS shutdown goes on in
    /// the background and the socket closes within the close limit, whatever the peer does.
    void shut_down_in_background();

    Strand strand;
    ssl::context tls_context;  // declared before the stream, which must not outlive it
    platform::AsyncDnsLookup names;
    Stream stream;
    beast::flat_buffer read_buffer;
    std::function<void()> on_ping;
    /// A read waits for `outcome`; `outcome_ready` is cancelled when it is set.
    bool reading = false;
    std::optional<Incoming> outcome;
    asio::steady_timer outcome_ready;

  private:
    void on_control_frame(beast::websocket::frame_type kind);
    /// Closes the socket when the close limit passes; the first call starts the clock.
    void bound_closing();
    /// Closes the socket when the reader still has done nothing since `before` a close limit later.
    void bound_stalled_reader(std::uint64_t before);

    WsTimeLimits limits_;
    asio::steady_timer close_timer_;
    asio::steady_timer stall_timer_;
    asio::steady_timer write_timer_;
    std::uint64_t write_serial_ = 0;  ///< tells the write in progress from earlier ones
    bool write_pending_ = false;
    bool write_timed_out_ = false;  ///< the write in progress outlasted the limit: it fails
    std::uint64_t writes_timed_out_ = 0;
    std::uint64_t progress_ = 0;
    std::uint64_t dropped_writes_ = 0;
    bool opened_ = false;
    bool closing_ = false;
    bool given_up_ = false;
};

/// The close frame of the close message the stream has read.
CloseMessage received_close(const Stream& stream);

/// "timed out after 20 s" (or "... ms" for a limit that is not whole seconds).
std::string describe_limit(std::chrono::milliseconds limit);

/// Aborts the connection when the limit passes before the watchdog is dismissed (destroyed).
class Watchdog {
  public:
    Watchdog(const std::shared_ptr<Connection>& connection, std::chrono::milliseconds limit);
    ~Watchdog();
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

template <class Buffers, class Handler>
void SessionTls::async_write_some(const Buffers& buffers, Handler&& handler) {
    const std::size_t size = beast::buffer_bytes(buffers);
    connection.write_started();
    if (connection.given_up()) {
        const auto [error, written] = connection.write_ended({}, size);
        asio::post(get_executor(),
                   beast::bind_front_handler(std::forward<Handler>(handler), error, written));
        return;
    }
    ssl::stream<tcp::socket>::async_write_some(
        buffers,
        [self = connection.shared_from_this(), size, handler = std::forward<Handler>(handler)](
            beast::error_code error, std::size_t written) mutable {
            const auto outcome = self->write_ended({error, written}, size);
            std::move(handler)(outcome.error, outcome.written);
        });
}

template <class Buffers, class Handler>
void SessionTls::async_read_some(const Buffers& buffers, Handler&& handler) {
    connection.read_requested();
    ssl::stream<tcp::socket>::async_read_some(
        buffers, [self = connection.shared_from_this(), handler = std::forward<Handler>(handler)](
                     beast::error_code error, std::size_t read) mutable {
            const auto before = self->reader_progress();
            std::move(handler)(error, read);
            self->check_reader(before);
        });
}

/// Beast waits for the peer's TLS close_notify before it completes a read that met a close
/// message or a protocol error, so a peer could hold the read for ever. Our teardown lets the
/// read complete at once and finishes the shutdown in the background, bounded.
template <class Handler>
void async_teardown(beast::role_type /*role*/, SessionTls& tls, Handler&& handler) {
    tls.connection.shut_down_in_background();
    asio::post(tls.get_executor(),
               beast::bind_front_handler(std::forward<Handler>(handler), beast::error_code{}));
}

}  // namespace tolvane::websocket
