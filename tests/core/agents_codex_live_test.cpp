// The Codex state database as the running agent holds it: another process keeps a connection
// open in WAL mode, or holds an exclusive lock, while the lookup reads.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>

#include "agent_fixtures.h"
#include "agents/agent_commands.h"
#include "codex_fixtures.h"

namespace orvane {
namespace {

using fs_testing::names_in;
using fs_testing::outcome;
using fs_testing::read_bytes;
using fs_testing::run_sql;
using fs_testing::thread_row;

// A process that opens the database, runs `sql` on its connection, reports ready and keeps
// the connection until released; then it closes it, or ends without closing like a killed
// agent.
class WriterProcess {
public:
    WriterProcess(const std::string& path, const std::string& sql) {
        int ready[2], release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            sqlite3* db = nullptr;
            if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) ::_exit(2);
            if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) ::_exit(3);
            (void)!::write(ready[1], "r", 1);
            char order = 0;
            (void)!::read(release[0], &order, 1);
            if (order == 'c') sqlite3_close(db);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_fd_ = release[1];
        char byte = 0;
        ready_ = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~WriterProcess() { stop(false); }

    bool ready() const { return ready_; }
    // Lets the process go: closing its connection first, or not.
    int stop(bool close_connection) {
        if (pid_ <= 0) return -1;
        (void)!::write(release_fd_, close_connection ? "c" : "k", 1);
        ::close(release_fd_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    int release_fd_ = -1;
    bool ready_ = false;
};

class CodexLiveTest : public fs_testing::TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        codex_ = home_ + "/.codex";
        db_ = codex_ + "/state_5.sqlite";
        fs_testing::make_dirs(codex_);
    }
    std::string codex_;
    std::string db_;
};

const std::string kOlder = R"({"session_id":"older","created_at":100,"cwd":"/p"})";
const std::string kNewer = R"({"session_id":"01a27985-fa97-7d31-b171-2d55f794a781","created_at":200,"cwd":"/p"})";

TEST_F(CodexLiveTest, RowThatLivesOnlyInTheWriteAheadLogIsFound) {
    // Checkpointed state: the table and one thread in the database file itself.
    run_sql(db_, std::string("PRAGMA journal_mode=WAL;") + fs_testing::kThreadsTable +
                     thread_row("'older'", "'/p'", "100"));
    ASSERT_EQ(names_in(codex_), std::set<std::string>{"state_5.sqlite"});

    WriterProcess agent(db_, "PRAGMA wal_autocheckpoint=0;" +
                                 thread_row("'01a27985-fa97-7d31-b171-2d55f794a781'", "'/p'", "200"));
    ASSERT_TRUE(agent.ready());
    const std::set<std::string> while_running = {"state_5.sqlite", "state_5.sqlite-shm", "state_5.sqlite-wal"};
    ASSERT_EQ(names_in(codex_), while_running);
    // The new row is not in the database file: a copy of that file alone lacks it.
    const std::string copy = root_ + "/copy.sqlite";
    fs_testing::write_bytes(copy, read_bytes(db_));
    EXPECT_EQ(fs_testing::count_of(copy, "SELECT count(*) FROM threads"), 1);

    const std::string database_bytes = read_bytes(db_);
    EXPECT_EQ(outcome(get_codex_threads_after("/p", 0, std::nullopt)), "ok [" + kOlder + "," + kNewer + "]");
    EXPECT_EQ(outcome(get_codex_threads_after("", 200000, 1)), "ok [" + kNewer + "]");
    EXPECT_EQ(names_in(codex_), while_running) << "the lookup adds no file while the agent runs";
    EXPECT_EQ(read_bytes(db_), database_bytes) << "the lookup changed the database file";

    // The agent closes: its last connection checkpoints and removes the log and index.
    ASSERT_EQ(agent.stop(true), 0);
    ASSERT_EQ(names_in(codex_), std::set<std::string>{"state_5.sqlite"});
    const std::string checkpointed = read_bytes(db_);
    EXPECT_EQ(outcome(get_codex_threads_after("/p", 0, std::nullopt)), "ok [" + kOlder + "," + kNewer + "]");
    // A reader of a WAL database needs the log and its index; with the agent stopped, SQLite
    // makes both (the log empty) and leaves them. The database file stays as it was.
    EXPECT_EQ(names_in(codex_), while_running);
    EXPECT_EQ(std::filesystem::file_size(db_ + "-wal"), 0u);
    EXPECT_EQ(read_bytes(db_), checkpointed);
}

TEST_F(CodexLiveTest, AgentKilledWithRowsInTheLogStillShowsThem) {
    run_sql(db_, std::string("PRAGMA journal_mode=WAL;") + fs_testing::kThreadsTable +
                     thread_row("'older'", "'/p'", "100"));
    WriterProcess agent(db_, "PRAGMA wal_autocheckpoint=0;" +
                                 thread_row("'01a27985-fa97-7d31-b171-2d55f794a781'", "'/p'", "200"));
    ASSERT_TRUE(agent.ready());
    ASSERT_EQ(agent.stop(false), 0);
    const std::string database_bytes = read_bytes(db_);
    const std::string log_bytes = read_bytes(db_ + "-wal");
    EXPECT_EQ(outcome(get_codex_threads_after("/p", 0, std::nullopt)), "ok [" + kOlder + "," + kNewer + "]");
    EXPECT_EQ(read_bytes(db_), database_bytes);
    EXPECT_EQ(read_bytes(db_ + "-wal"), log_bytes) << "a read-only reader must not checkpoint";
}

// In WAL mode an exclusive transaction still lets readers in; in rollback-journal mode it
// locks them out, and the lookup gives up after its busy timeout with SQLite's message.
TEST_F(CodexLiveTest, ExclusiveLockFailsAfterTheBusyTimeout) {
    run_sql(db_, std::string(fs_testing::kThreadsTable) + thread_row("'older'", "'/p'", "100"));
    WriterProcess agent(db_, "BEGIN EXCLUSIVE;" + thread_row("'hidden'", "'/p'", "300"));
    ASSERT_TRUE(agent.ready());
    const auto start = std::chrono::steady_clock::now();
    const std::string result = outcome(get_codex_threads_after("/p", 0, std::nullopt));
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(result, "err database is locked");
    EXPECT_GE(waited, 4.5) << "gave up before the busy timeout";
    ASSERT_EQ(agent.stop(false), 0);
    EXPECT_EQ(outcome(get_codex_threads_after("/p", 0, std::nullopt)), "ok [" + kOlder + "]")
        << "the uncommitted row never shows";
}

TEST_F(CodexLiveTest, ExclusiveTransactionInWalModeDoesNotBlockTheLookup) {
    run_sql(db_, std::string("PRAGMA journal_mode=WAL;") + fs_testing::kThreadsTable +
                     thread_row("'older'", "'/p'", "100"));
    WriterProcess agent(db_, "BEGIN EXCLUSIVE;" + thread_row("'uncommitted'", "'/p'", "300"));
    ASSERT_TRUE(agent.ready());
    EXPECT_EQ(outcome(get_codex_threads_after("/p", 0, std::nullopt)), "ok [" + kOlder + "]");
}

}  // namespace
}  // namespace orvane
