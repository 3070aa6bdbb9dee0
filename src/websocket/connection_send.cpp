// Sending one text message within a time limit.
#include <boost/asio/co_spawn.hpp>

#include "websocket/connection_stream.hpp"

namespace tolvane::websocket {
namespace {

asio::awaitable<std::expected<void, std::string>> send_on_strand(
    std::shared_ptr<Connection> connection, std::string text,
    std::chrono::milliseconds time_limit) {
    Watchdog watchdog(connection, time_limit);
    const auto dropped_before = connection->dropped_writes();
    auto [error, written] = co_await connection->stream.async_write(asio::buffer(text), try_await);
    if (watchdog.expired())
        co_return std::unexpected(describe_limit(time_limit));
    // The close limit (after a close message or a protocol error) cut the send short.
    if (connection->dropped_writes() != dropped_before)
        co_return std::unexpected(std::string("connection closed before the message was written"));
    if (error)
        co_return std::unexpected(error.message());
    co_return std::expected<void, std::string>{};
}

}  // namespace

asio::awaitable<std::expected<void, std::string>> send_text(std::shared_ptr<Connection> connection,
                                                            std::string text,
                                                            std::chrono::milliseconds time_limit) {
    auto strand = connection->strand;
    auto steps = send_on_strand(std::move(connection), std::move(text), time_limit);
    co_return co_await asio::co_spawn(strand, std::move(steps), asio::use_awaitable);
}

}  // namespace tolvane::websocket
