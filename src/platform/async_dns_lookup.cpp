/*
 * Runs one c-ares lookup as a coroutine on an Asio executor. c-ares reports the sockets it wants
 * watched, Asio waits for their readiness, and a loop hands ready sockets back to c-ares until the
 * lookup is done. The timer `wake_` doubles as the loop's signal: a ready socket or a cancellation
 * cuts its wait short. The state has no lock, so everything must run on the one executor.
 */
#include "platform/async_dns_lookup.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <map>
#include <vector>

namespace tolvane::platform {
namespace {

namespace asio = boost::asio;

// Errors arrive as values: `wake_` is cancelled on purpose to wake the loop, and plain
// `use_awaitable` would throw for that.
constexpr auto try_await = asio::as_tuple(asio::use_awaitable);

/// Longest sleep between two looks at the channel when c-ares names no time-out.
constexpr timeval LONGEST_WAIT{.tv_sec = 1, .tv_usec = 0};

/// One socket of the channel as Asio watches it; the socket stays c-ares's to close.
struct WatchedSocket {
    explicit WatchedSocket(asio::posix::stream_descriptor descriptor)
        : descriptor(std::move(descriptor)) {}

    asio::posix::stream_descriptor descriptor;
    bool want_read = false;
    bool want_write = false;
    // At most one wait per direction is outstanding; its handler clears the flag, and the loop
    // then arms the next.
    bool read_pending = false;
    bool write_pending = false;
    bool readable = false;
    bool writable = false;
};

}  // namespace

class AsyncDnsLookup::Driver : public std::enable_shared_from_this<Driver> {
  public:
    explicit Driver(asio::any_io_executor executor) : executor_(executor), wake_(executor) {}

    asio::awaitable<AddressesResult> lookup(const ResolvConf& conf, const std::string& name,
                                            std::uint16_t port) {
        if (cancelled_)
            co_return std::unexpected(std::string(ares_strerror(ARES_ECANCELLED)));
        AddressLookup lookup;  // outlives the channel, whose destruction may still call back
        auto channel =
            make_ares_channel(conf, port, {.callback = &Driver::on_socket, .data = this});
        if (!channel)
            co_return std::unexpected(channel.error());
        channel_ = channel->get();
        // May finish at once, for instance from the hosts file, in which case the loop is never
        // entered.
        start_address_lookup(channel_, name, lookup);
        while (!lookup.done) {
            arm_waits();
            timeval longest = LONGEST_WAIT;
            timeval wait{};
            ares_timeout(channel_, &longest, &wait);
            wake_.expires_after(std::chrono::seconds(wait.tv_sec) +
                                std::chrono::microseconds(wait.tv_usec));
            // Several handlers may run before the coroutine resumes; their flags stay set on the
            // sockets, so one pass serves them all.
            co_await wake_.async_wait(try_await);
            process_ready();
        }
        // The channel is destroyed when this scope ends; a later `cancel` must not find it.
        channel_ = nullptr;
        co_return std::move(lookup.result);
    }

    void cancel() {
        cancelled_ = true;
        if (channel_)
            ares_cancel(channel_);  // calls the lookup back with ARES_ECANCELLED
        wake_.cancel();
    }

  private:
    /// c-ares's report of what it wants from a socket; (fd, 0, 0) comes before it closes it.
    static void on_socket(void* data, ares_socket_t fd, int readable, int writable) {
        auto& self = *static_cast<Driver*>(data);
        const auto found = self.sockets_.find(fd);
        if (!readable && !writable) {
            if (found != self.sockets_.end()) {
                found->second->descriptor.cancel();
                // Gives the descriptor up without closing it. Otherwise Asio's destructor would
                // close a number that c-ares closes itself.
                found->second->descriptor.release();
                self.sockets_.erase(found);
            }
            return;
        }
        auto& socket = found != self.sockets_.end() ? found->second : self.sockets_[fd];
        if (!socket) {
            socket =
                std::make_shared<WatchedSocket>(asio::posix::stream_descriptor(self.executor_, fd));
        }
        socket->want_read = readable != 0;
        socket->want_write = writable != 0;
    }

    void arm_waits() {
        for (auto& [fd, socket] : sockets_) {
            if (socket->want_read && !socket->read_pending)
                wait_for(socket, asio::posix::stream_descriptor::wait_read);
            if (socket->want_write && !socket->write_pending)
                wait_for(socket, asio::posix::stream_descriptor::wait_write);
        }
    }

    // The handler owns the socket, so its flags outlive removal from `sockets_`, but holds the
    // driver only weakly, as it may run after the driver is gone.
    void wait_for(const std::shared_ptr<WatchedSocket>& socket,
                  asio::posix::stream_descriptor::wait_type kind) {
        const bool reading = kind == asio::posix::stream_descriptor::wait_read;
        (reading ? socket->read_pending : socket->write_pending) = true;
        socket->descriptor.async_wait(
            kind, [socket, reading, weak = weak_from_this()](boost::system::error_code error) {
                (reading ? socket->read_pending : socket->write_pending) = false;
                const auto self = weak.lock();
                if (error || !self)
                    return;
                (reading ? socket->readable : socket->writable) = true;
                self->wake_.cancel();
            });
    }

    /// Lets c-ares read and write what is ready, and act on its time-outs.
    void process_ready() {
        // Copies of the shared pointers keep each entry valid while c-ares changes the map.
        std::vector<std::pair<ares_socket_t, std::shared_ptr<WatchedSocket>>> ready;
        for (const auto& [fd, socket] : sockets_) {
            if (socket->readable || socket->writable)
                ready.emplace_back(fd, socket);
        }
        // Processing may close sockets and open others, which changes `sockets_`.
        for (const auto& [fd, socket] : ready) {
            const auto read_fd = socket->readable ? fd : ARES_SOCKET_BAD;
            const auto write_fd = socket->writable ? fd : ARES_SOCKET_BAD;
            // Cleared before processing, since each readiness report is good for one call.
            socket->readable = socket->writable = false;
            if (channel_)
                ares_process_fd(channel_, read_fd, write_fd);
        }
        // With no socket ready, this call still lets c-ares retry or give up on queries that have
        // timed out.
        if (ready.empty() && channel_)
            ares_process_fd(channel_, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
    }

    asio::any_io_executor executor_;
    asio::steady_timer wake_;
    std::map<ares_socket_t, std::shared_ptr<WatchedSocket>> sockets_;
    ares_channel channel_ = nullptr;
    bool cancelled_ = false;
};

AsyncDnsLookup::AsyncDnsLookup(asio::any_io_executor executor)
    : driver_(std::make_shared<Driver>(std::move(executor))) {}

// Cancels nothing: a lookup in progress holds its own reference to the driver and carries on.
AsyncDnsLookup::~AsyncDnsLookup() = default;

// Takes its arguments by value because the driver keeps references to them across suspensions. The
// body starts only when awaited, so this object must still exist then.
asio::awaitable<AddressesResult> AsyncDnsLookup::lookup(ResolvConf conf, std::string name,
                                                        std::uint16_t name_server_port) {
    const auto driver = driver_;  // kept alive until the lookup ends
    co_return co_await driver->lookup(conf, name, name_server_port);
}

void AsyncDnsLookup::cancel() {
    driver_->cancel();
}

}  // namespace tolvane::platform
