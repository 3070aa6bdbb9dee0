// Reading: the next message, or how the connection ended.
#include <boost/asio/co_spawn.hpp>
#include <boost/beast/core/buffers_to_string.hpp>

#include "websocket/connection_stream.hpp"

namespace tolvane::websocket {
namespace {

Incoming outcome_of(Connection& connection, const beast::error_code& error) {
    if (error == beast::websocket::error::closed)
        return received_close(connection.stream);
    // The peer ended TLS cleanly without a close message.
    if (error == asio::error::eof)
        return EndOfStream{};
    if (error)
        return ReadFailure{error.message()};
    if (!connection.stream.got_text())
        return BinaryMessage{};
    return TextMessage{beast::buffers_to_string(connection.read_buffer.data())};
}

asio::awaitable<Incoming> read_on_strand(std::shared_ptr<Connection> connection,
                                         std::function<void()> on_ping) {
    connection->on_ping = std::move(on_ping);
    connection->read_buffer.clear();
    connection->reading = true;
    // A close message reaches us through the control callback before this read completes.
    const auto before = connection->reader_progress();
    connection->stream.async_read(connection->read_buffer,
                                  [connection](beast::error_code error, std::size_t) {
                                      connection->deliver(outcome_of(*connection, error));
                                  });
    // What earlier input left in the buffer may already hold a protocol error.
    connection->check_reader(before);
    while (connection->reading) {
        connection->outcome_ready.expires_at(asio::steady_timer::time_point::max());
        co_await connection->outcome_ready.async_wait(try_await);
    }
    co_return std::move(*connection->outcome);
}

}  // namespace

asio::awaitable<Incoming> read_next(std::shared_ptr<Connection> connection,
                                    std::function<void()> on_ping) {
    auto strand = connection->strand;
    auto steps = read_on_strand(std::move(connection), std::move(on_ping));
    co_return co_await asio::co_spawn(strand, std::move(steps), asio::use_awaitable);
}

}  // namespace tolvane::websocket
