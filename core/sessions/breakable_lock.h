#pragma once
#include <exception>
#include <mutex>
#include <string>
#include <utility>

namespace orvane {

// A mutex around a value that marks itself broken when an exception escapes while it is held.
// A broken lock never hands out its value again: acquiring it gives an empty guard and the
// lock's fixed message. Ordinary error returns leave it intact.
template <class T>
class BreakableLock {
public:
    class Guard {
    public:
        Guard() = default;
        Guard(Guard&& other) noexcept
            : lock_(std::exchange(other.lock_, nullptr)), exceptions_at_entry_(other.exceptions_at_entry_) {}
        Guard& operator=(Guard&&) = delete;
        Guard(const Guard&) = delete;
        ~Guard() {
            if (lock_ == nullptr) return;
            // More exceptions in flight than when the lock was taken: one is leaving this scope.
            if (std::uncaught_exceptions() > exceptions_at_entry_) lock_->broken_ = true;
            lock_->mutex_.unlock();
        }

        explicit operator bool() const { return lock_ != nullptr; }
        T& operator*() const { return lock_->value_; }
        T* operator->() const { return &lock_->value_; }

    private:
        friend class BreakableLock;
        explicit Guard(BreakableLock* lock) : lock_(lock), exceptions_at_entry_(std::uncaught_exceptions()) {}
        BreakableLock* lock_ = nullptr;
        int exceptions_at_entry_ = 0;
    };

    BreakableLock(std::string broken_message, T value)
        : broken_message_(std::move(broken_message)), value_(std::move(value)) {}
    explicit BreakableLock(std::string broken_message) : broken_message_(std::move(broken_message)) {}

    // Waits for the lock. When it is broken, releases it again and returns an empty guard.
    Guard acquire() {
        mutex_.lock();
        if (broken_) {
            mutex_.unlock();
            return Guard();
        }
        return Guard(this);
    }

    const std::string& broken_message() const { return broken_message_; }

private:
    std::mutex mutex_;
    bool broken_ = false;  // guarded by mutex_
    const std::string broken_message_;
    T value_;
};

}  // namespace orvane
