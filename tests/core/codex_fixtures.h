#pragma once
// Codex CLI state databases for tests, made with SQLite the way the agent keeps them: a
// `threads` table with more columns than the lookup reads.
#include <sqlite3.h>

#include <string>

#include <gtest/gtest.h>

namespace orvane::fs_testing {

constexpr const char* kThreadsTable =
    "CREATE TABLE threads (id TEXT PRIMARY KEY, rollout_path TEXT, created_at INTEGER, "
    "created_at_ms INTEGER, source TEXT, title TEXT, cwd TEXT);";

// Runs `sql` on the database at `path`, creating it; fails the test on an error.
inline void run_sql(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK) << path;
    char* error = nullptr;
    const int status = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string message = error != nullptr ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(status, SQLITE_OK) << message << "\n" << sql;
}

// The single integer that `query` gives on the database at `path`; -1 when it fails.
inline long long count_of(const std::string& path, const std::string& query) {
    sqlite3* db = nullptr;
    long long count = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, query.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            count = sqlite3_column_int64(statement, 0);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

// One row of `threads` as SQL values, e.g. thread_row("'a'", "'/p'", "5").
inline std::string thread_row(const std::string& id, const std::string& cwd, const std::string& created_at) {
    return "INSERT INTO threads (id, rollout_path, created_at, created_at_ms, source, title, cwd) VALUES (" + id +
           ", '/r', " + created_at + ", 0, 'cli', 't', " + cwd + ");";
}

}  // namespace orvane::fs_testing
