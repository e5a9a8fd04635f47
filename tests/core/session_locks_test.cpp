// Broken locks as the session commands meet them: each fails with its lock's message.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <stdexcept>

#include "process_probe.h"
#include "session_drivers.h"
#include "sessions/session_commands.h"

namespace orvane::testing {
namespace {

// Breaks one lock at a time and checks which session commands then fail, and with what message. A
// lock breaks when an exception unwinds through its held guard, after which acquiring it fails.
// The registry is broken in a bare SessionState and the command functions are called directly,
// while the fixture breaks a lock inside a live session and goes through the driver, whose
// registry still works.
template <class T>
void break_lock(BreakableLock<T>& lock) {
    try {
        auto guard = lock.acquire();
        throw std::runtime_error("fault while holding the lock");
    } catch (const std::runtime_error&) {
    }
}

class NullEvents : public EventSink {
public:
    std::optional<std::string> emit(std::string_view, std::string) override { return std::nullopt; }
};

TEST(SessionLocks, ABrokenRegistryFailsEveryCommandAndStartsNothing) {
    SessionState state;
    NullEvents events;
    break_lock(state.sessions);
    EXPECT_EQ(create_session(state, events, std::string("/bin/sh"), std::nullopt).error(), "session lock poisoned");
    EXPECT_EQ(write_session(state, "any", "x").error(), "session lock poisoned");
    EXPECT_EQ(resize_session(state, "any", 80, 24).error(), "session lock poisoned");
    EXPECT_EQ(close_session(state, "any").error(), "session lock poisoned");
    EXPECT_EQ(close_all_sessions(state).error(), "session lock poisoned");
    // `create_session` is refused like the others, and it must not leave a child process behind.
    EXPECT_TRUE(children_of(::getpid()).empty()) << "the shell started for the refused session was left behind";
}

class BrokenSessionLock : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("SHELL", "/bin/sh");
        id_ = driver_.create(Json::object());
        auto sessions = driver_.state().sessions.acquire();
        // The copied pointer reaches the session's locks without the registry, whose guard is
        // released when SetUp returns.
        session_ = sessions->at(id_);
    }
    void TearDown() override { session_.reset(); }

    EnvOverride env_;
    InProcessDriver driver_;
    std::string id_;
    std::shared_ptr<TerminalSession> session_;
};

TEST_F(BrokenSessionLock, WriterFailsWritesOnly) {
    break_lock(session_->writer);
    EXPECT_EQ(driver_.write(id_, "x").error, "writer lock poisoned");
    EXPECT_TRUE(driver_.call("resize_session", Json{{"id", id_}, {"cols", 80}, {"rows", 24}}).ok);
    EXPECT_EQ(driver_.registry_size(), 1u);
}

TEST_F(BrokenSessionLock, MasterFailsResizesOnly) {
    break_lock(session_->master);
    EXPECT_EQ(driver_.call("resize_session", Json{{"id", id_}, {"cols", 80}, {"rows", 24}}).error,
              "master lock poisoned");
    EXPECT_TRUE(driver_.write(id_, "x").ok);
    EXPECT_EQ(driver_.registry_size(), 1u);
}

TEST_F(BrokenSessionLock, ChildFailsCloseButTheSessionStaysRemoved) {
    // The pid has to be read first, since the lock cannot be acquired once broken. The temporary
    // guard is gone at the end of this statement, so `break_lock` can take the lock.
    const pid_t shell = session_->child.acquire()->pid();
    break_lock(session_->child);
    session_.reset();
    EXPECT_EQ(driver_.call("close_session", Json{{"id", id_}}).error, "child lock poisoned");
    EXPECT_EQ(driver_.registry_size(), 0u);
    EXPECT_EQ(driver_.write(id_, "x").error, "session not found");
    // The failed close has already removed the entry, so this one finds no session and succeeds
    // without meeting the broken lock.
    EXPECT_TRUE(driver_.call("close_session", Json{{"id", id_}}).ok);
    // The core leaves this shell alone; the test ends it so no zombie outlives the test.
    ::kill(shell, SIGKILL);
    ::waitpid(shell, nullptr, 0);
}

}  // namespace
}  // namespace orvane::testing
