/// Asynchronous read/write lock and mutex: waiters are suspended coroutines, never blocked
/// threads, and are served first come, first served so writers do not starve.
#pragma once

#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

namespace tolvane::runtime {

namespace asio = boost::asio;

namespace detail {

/// The shared/exclusive bookkeeping behind both locks.
class LockCore {
  public:
    LockCore() = default;
    LockCore(const LockCore&) = delete;
    LockCore& operator=(const LockCore&) = delete;

    /// Takes the lock at once when free and nobody queues before us.
    bool try_acquire(bool exclusive);
    /// Suspends the calling coroutine until it holds the lock.
    asio::awaitable<void> acquire(bool exclusive);
    void release(bool exclusive);

  private:
    struct Waiter {
        bool exclusive;
        std::move_only_function<void()> resume;  // posts the waiter's continuation
    };

    bool can_acquire(bool exclusive) const;
    /// Records one more holder; the caller holds `mutex_` and has checked `can_acquire`.
    void take(bool exclusive);
    void enqueue(bool exclusive, std::move_only_function<void()> resume);

    std::mutex mutex_;
    std::size_t readers_ = 0;
    bool writer_ = false;
    std::deque<Waiter> waiters_;
};

}  // namespace detail

/// A read/write lock guarding a `T`.
template <typename T>
class AsyncRwLock {
  public:
    /// Shared access; releases on destruction.
    class ReadGuard {
      public:
        ReadGuard(ReadGuard&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
        ReadGuard& operator=(ReadGuard&&) = delete;
        ~ReadGuard() {
            if (lock_)
                lock_->core_.release(false);
        }
        const T& operator*() const { return lock_->value_; }
        const T* operator->() const { return &lock_->value_; }

      private:
        friend class AsyncRwLock;
        explicit ReadGuard(const AsyncRwLock* lock) : lock_(lock) {}
        const AsyncRwLock* lock_;
    };

    /// Exclusive access; releases on destruction.
    class WriteGuard {
      public:
        WriteGuard(WriteGuard&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
        WriteGuard& operator=(WriteGuard&&) = delete;
        ~WriteGuard() {
            if (lock_)
                lock_->core_.release(true);
        }
        T& operator*() const { return lock_->value_; }
        T* operator->() const { return &lock_->value_; }

      private:
        friend class AsyncRwLock;
        explicit WriteGuard(AsyncRwLock* lock) : lock_(lock) {}
        AsyncRwLock* lock_;
    };

    explicit AsyncRwLock(T value = T{}) : value_(std::move(value)) {}

    asio::awaitable<ReadGuard> read() const {
        if (!core_.try_acquire(false))
            co_await core_.acquire(false);
        co_return ReadGuard(this);
    }

    asio::awaitable<WriteGuard> write() {
        if (!core_.try_acquire(true))
            co_await core_.acquire(true);
        co_return WriteGuard(this);
    }

  private:
    mutable detail::LockCore core_;
    T value_;
};

/// A mutex whose waiters are suspended coroutines.
class AsyncMutex {
  public:
    /// Holds the mutex until destroyed.
    class Guard {
      public:
        Guard(Guard&& other) noexcept : mutex_(std::exchange(other.mutex_, nullptr)) {}
        Guard& operator=(Guard&&) = delete;
        ~Guard() {
            if (mutex_)
                mutex_->core_.release(true);
        }

      private:
        friend class AsyncMutex;
        explicit Guard(AsyncMutex* mutex) : mutex_(mutex) {}
        AsyncMutex* mutex_;
    };

    asio::awaitable<Guard> lock() {
        if (!core_.try_acquire(true))
            co_await core_.acquire(true);
        co_return Guard(this);
    }

  private:
    detail::LockCore core_;
};

}  // namespace tolvane::runtime
