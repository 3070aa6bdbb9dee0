// A data race on purpose: two coroutines, each on a strand of its own held in an
// any_io_executor (as the WebSocket session's is), write one value with nothing ordering the two.
// ThreadSanitizer, with the project's suppressions, must report it: our own code on Asio's
// executor paths stays in the race check.
#include <atomic>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <cstdio>
#include <thread>

namespace asio = boost::asio;

namespace {

int shared_value = 0;
// Relaxed, so each writer waits for the other without the two being ordered for ThreadSanitizer.
std::atomic<int> arrived{0};

asio::awaitable<void> write_on_strand(int value) {
    shared_value = value;
    arrived.fetch_add(1, std::memory_order_relaxed);
    while (arrived.load(std::memory_order_relaxed) < 2) {
        std::this_thread::yield();
    }
    co_return;
}

}  // namespace

int main() {
    asio::thread_pool pool(2);
    for (const int value : {1, 2}) {
        const asio::any_io_executor strand = asio::make_strand(pool.get_executor());
        asio::co_spawn(strand, write_on_strand(value), asio::detached);
    }
    pool.join();
    std::printf("wrote %d\n", shared_value);
}
