/*
 * Keeps the holder counts and the waiter queue of the asynchronous locks under one briefly held
 * std::mutex. A caller tries for the lock first and suspends only if that fails, leaving its
 * continuation in the queue. Releasing records the next waiters as holders before waking them, so
 * a resumed coroutine already owns the lock. Each acquisition needs one release with the same
 * `exclusive` flag.
 */
#include "runtime/async_lock.hpp"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <vector>

namespace tolvane::runtime::detail {

// Call with `mutex_` held; the queue is not considered here.
bool LockCore::can_acquire(bool exclusive) const {
    return exclusive ? !writer_ && readers_ == 0 : !writer_;
}

void LockCore::take(bool exclusive) {
    if (exclusive) {
        writer_ = true;
    } else {
        ++readers_;
    }
}

bool LockCore::try_acquire(bool exclusive) {
    std::lock_guard lock(mutex_);
    if (!waiters_.empty() || !can_acquire(exclusive))
        return false;
    take(exclusive);
    return true;
}

void LockCore::enqueue(bool exclusive, std::move_only_function<void()> resume) {
    {
        std::lock_guard lock(mutex_);
        // Checked again under the mutex: a release since the first try may have found no waiter to
        // wake.
        if (!waiters_.empty() || !can_acquire(exclusive)) {
            waiters_.push_back({exclusive, std::move(resume)});
            return;
        }
        // Freed between the first try and the suspension.
        take(exclusive);
    }
    resume();
}

asio::awaitable<void> LockCore::acquire(bool exclusive) {
    auto initiation = [this, exclusive](auto handler) {
        // Tracked work keeps the waiter's event loop alive while it waits here.
        auto executor = asio::prefer(asio::get_associated_executor(handler),
                                     asio::execution::outstanding_work.tracked);
        enqueue(exclusive, [handler = std::move(handler), executor]() mutable {
            // Posting makes the coroutine continue on its own executor, not inside the releasing
            // call.
            asio::post(executor, std::move(handler));
        });
    };
    co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(std::move(initiation),
                                                                         asio::use_awaitable);
}

void LockCore::release(bool exclusive) {
    // Resumed after the mutex is dropped. From a queue of reader, reader, writer, reader, a
    // writer's release grants the first two.
    std::vector<std::move_only_function<void()>> granted;
    {
        std::lock_guard lock(mutex_);
        if (exclusive) {
            writer_ = false;
        } else {
            --readers_;
        }
        // First come, first served: a queued writer blocks every later reader.
        while (!waiters_.empty() && can_acquire(waiters_.front().exclusive)) {
            Waiter next = std::move(waiters_.front());
            waiters_.pop_front();
            take(next.exclusive);
            granted.push_back(std::move(next.resume));
        }
    }
    for (auto& resume : granted)
        resume();
}

}  // namespace tolvane::runtime::detail
