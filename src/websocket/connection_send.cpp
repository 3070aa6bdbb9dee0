// Sending one text message, each of its writes within the send limit.
#include <boost/asio/co_spawn.hpp>

#include "websocket/connection_stream.hpp"

namespace tolvane::websocket {
namespace {

asio::awaitable<std::expected<void, std::string>> send_on_strand(
    std::shared_ptr<Connection> connection, std::string text) {
    const auto timed_out_before = connection->writes_timed_out();
    const auto dropped_before = connection->dropped_writes();
    auto [error, written] = co_await connection->stream.async_write(asio::buffer(text), try_await);
    if (connection->writes_timed_out() != timed_out_before)
        co_return std::unexpected(describe_limit(connection->write_limit()));
    // Closing (after a close message or a protocol error) ended the send: Beast wrote its close
    // frame between two frames of the message and stopped there, or the close limit cut it short.
    if (connection->dropped_writes() != dropped_before || (error && connection->closing()))
        co_return std::unexpected(std::string("connection closed before the message was written"));
    if (error)
        co_return std::unexpected(error.message());
    co_return std::expected<void, std::string>{};
}

}  // namespace

asio::awaitable<std::expected<void, std::string>> send_text(std::shared_ptr<Connection> connection,
                                                            std::string text) {
    auto strand = connection->strand;
    auto steps = send_on_strand(std::move(connection), std::move(text));
    co_return co_await asio::co_spawn(strand, std::move(steps), asio::use_awaitable);
}

}  // namespace tolvane::websocket
