// The lock type of the session registry: a lock that breaks when a fault escapes while it is held.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>

#include "sessions/breakable_lock.h"
#include "sessions/session_state.h"

namespace orvane {
namespace {

using Lock = BreakableLock<int>;

// Throws out of a scope that holds `lock`, as an unexpected fault in a command would.
void fault_while_holding(Lock& lock) {
    try {
        auto guard = lock.acquire();
        *guard += 1;
        throw std::runtime_error("fault");
    } catch (const std::runtime_error&) {
    }
}

TEST(BreakableLock, HandsOutItsValueAndKeepsChanges) {
    Lock lock("broken", 41);
    {
        auto guard = lock.acquire();
        ASSERT_TRUE(guard);
        *guard += 1;
    }
    auto guard = lock.acquire();
    ASSERT_TRUE(guard);
    EXPECT_EQ(*guard, 42);
}

TEST(BreakableLock, AnEscapingExceptionBreaksItForGoodAndReleasesIt) {
    Lock lock("value lock poisoned", 0);
    fault_while_holding(lock);
    for (int attempt = 0; attempt < 2; ++attempt) {
        // From another thread, so that a lock left held would show as a timeout, not a deadlock.
        auto other = std::async(std::launch::async, [&] { return static_cast<bool>(lock.acquire()); });
        ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the lock stayed held";
        EXPECT_FALSE(other.get());
    }
    EXPECT_EQ(lock.broken_message(), "value lock poisoned");
}

TEST(BreakableLock, ErrorsThatDoNotEscapeLeaveItIntact) {
    Lock lock("broken", 0);
    {
        auto guard = lock.acquire();
        try {
            throw std::runtime_error("handled inside");
        } catch (const std::runtime_error&) {
        }
    }
    EXPECT_TRUE(lock.acquire());
}

TEST(BreakableLock, TakenAndReleasedDuringUnwindingItStaysIntact) {
    Lock lock("broken", 0);
    struct UsesLockWhenDestroyed {
        Lock& lock;
        ~UsesLockWhenDestroyed() { auto guard = lock.acquire(); }
    };
    try {
        UsesLockWhenDestroyed user{lock};
        throw std::runtime_error("unrelated fault");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(lock.acquire());
}

TEST(BreakableLock, TheRegistryLockHasItsFixedMessage) {
    SessionState state;
    EXPECT_EQ(state.sessions.broken_message(), "session lock poisoned");
}

}  // namespace
}  // namespace orvane
