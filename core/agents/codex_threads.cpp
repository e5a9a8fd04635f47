// Codex CLI's state database: the threads started in a working directory since a given time.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

#include "agents/agent_commands.h"
#include "agents/agent_files.h"
#include "agents/codex_state.h"
#include "base/text.h"
#include "platform/posix/directory_entries.h"
#include "platform/posix/paths.h"
#include "platform/posix/system_error.h"

namespace orvane {
namespace {

// Answers two questions from the newest state database: which threads began since a time, and
// which folder one thread belongs to. Both find the file, open their own connection, then prepare,
// bind and step a statement, checking each column's type before use. A missing folder or database
// is a normal empty result; other trouble comes back as a message. Nothing is cached, so a newer
// database file is picked up by the next call.
constexpr uint64_t kDefaultLimit = 50;
constexpr int kBusyTimeoutMs = 5000;
// An empty ?1 switches the folder filter off. Rows come oldest first, so the limit keeps the
// earliest matches: with times 10, 20 and 30, a start of 10 and a limit of 2, the rows for 10 and
// 20 are returned.
constexpr const char* kThreadsQuery =
    "SELECT id, cwd, created_at FROM threads WHERE (?1 = '' OR cwd = ?1) AND created_at >= ?2 "
    "ORDER BY created_at ASC LIMIT ?3";

// The "state_*.sqlite" file of `dir` modified last (of equal times, the one listed first), or
// nothing; the system error text when the folder or an entry cannot be read.
Result<std::optional<std::string>> newest_state_database(const std::string& dir) {
    std::optional<std::string> chosen;
    timespec chosen_time{};
    // Text returned from the callback ends the listing and becomes the failure; nullopt moves on
    // to the next entry.
    const auto failure = for_each_directory_entry(dir, [&](const char* entry, int dir_fd) -> std::optional<std::string> {
        const std::string_view name(entry);
        if (!name.starts_with("state_") || !name.ends_with(".sqlite") || !is_valid_utf8(name)) return std::nullopt;
        struct stat st;
        // A symbolic link is judged by its own modification time, not its target's.
        if (::fstatat(dir_fd, entry, &st, AT_SYMLINK_NOFOLLOW) != 0) return system_error_text(errno);
        // The first match is taken whatever its time; after that only a strictly later one
        // replaces it.
        if (!chosen || later(st.st_mtim, chosen_time)) {
            chosen = join_path(dir, name);
            chosen_time = st.st_mtim;
        }
        return std::nullopt;
    });
    if (failure) return Result<std::optional<std::string>>::fail(*failure);
    return Result<std::optional<std::string>>::ok(std::move(chosen));
}

// SQLite refuses to close a connection that still has unfinalized statements, so a Statement must
// be destroyed before its Database. Declaring the Database first ensures that, as locals are
// destroyed in reverse order.
struct CloseDatabase {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct FinalizeStatement {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

const char* type_name(int type) {
    switch (type) {
        case SQLITE_INTEGER: return "Integer";
        case SQLITE_FLOAT: return "Real";
        case SQLITE_TEXT: return "Text";
        case SQLITE_BLOB: return "Blob";
        default: return "Null";
    }
}

// Column `index` of the current row as the given type, or the message naming what it holds.
std::optional<std::string> check_column(sqlite3_stmt* row, int index, int wanted) {
    // The type has to be read before sqlite3_column_text, which may convert the value and leave
    // its type undefined. An integer in the second column of the threads query gives "Invalid
    // column type Integer at index: 1, name: cwd".
    const int type = sqlite3_column_type(row, index);
    if (type == wanted) return std::nullopt;
    return std::string("Invalid column type ") + type_name(type) + " at index: " + std::to_string(index) +
           ", name: " + sqlite3_column_name(row, index);
}

Result<std::string> text_column(sqlite3_stmt* row, int index) {
    if (auto wrong = check_column(row, index, SQLITE_TEXT)) return Result<std::string>::fail(std::move(*wrong));
    // The text is fetched before its byte count, the order SQLite advises, so the count matches
    // the UTF-8 form. The pointer lasts only until the next step or conversion, hence the copy;
    // using the count keeps any embedded zero bytes.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(row, index));
    std::string text(bytes, static_cast<size_t>(sqlite3_column_bytes(row, index)));
    // SQLite does not verify the encoding of stored text, so the check is made here before the
    // text reaches a reply.
    if (!is_valid_utf8(text)) {
        return Result<std::string>::fail("Invalid UTF-8 text at index: " + std::to_string(index) +
                                         ", name: " + sqlite3_column_name(row, index));
    }
    return Result<std::string>::ok(std::move(text));
}

Json thread_record(std::string id, int64_t created_at, std::string cwd) {
    Json thread(Json::value_t::object);
    auto& members = *thread.get_ptr<Json::object_t*>();
    members.emplace_back("session_id", std::move(id));
    members.emplace_back("created_at", created_at);
    members.emplace_back("cwd", std::move(cwd));
    return thread;
}

// A read-only connection of its own, closed after the query: the agent owns the file and may be
// writing it; a lock held longer than the busy timeout fails the call.
Result<Database> open_read_only(const std::string& database_path) {
    // Opening a named pipe would block; only a regular file can be a database.
    struct stat st;
    // When stat itself fails, the path goes on to sqlite3_open_v2, which reports the error. Links
    // are followed, so a link to a regular file passes.
    if (::stat(database_path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        return Result<Database>::fail(sqlite3_errstr(SQLITE_CANTOPEN));
    }
    sqlite3* opened = nullptr;
    const int open_status = sqlite3_open_v2(database_path.c_str(), &opened, SQLITE_OPEN_READONLY, nullptr);
    // SQLite usually hands back a handle even when opening fails, and that handle must be closed
    // too, so it gets its owner before the status is tested. The handle is null only when memory
    // ran out, and then the message has to come from the status code.
    Database db(opened);
    if (open_status != SQLITE_OK) return Result<Database>::fail(db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(open_status));
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    return Result<Database>::ok(std::move(db));
}

Reply query_threads(const std::string& database_path, const std::string& cwd, int64_t min_ts_ms, uint64_t limit) {
    Result<Database> opened = open_read_only(database_path);
    if (!opened) return Reply::fail(opened.error());
    const Database db = std::move(*opened);

    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v2(db.get(), kThreadsQuery, -1, &prepared, nullptr) != SQLITE_OK) {
        return Reply::fail(sqlite3_errmsg(db.get()));
    }
    // Declared after the connection, so it is finalized first on every return below.
    const Statement statement(prepared);
    // A limit beyond the signed range is no limit in practice; SQLite takes signed integers.
    const auto bound_limit = static_cast<int64_t>(std::min<uint64_t>(limit, std::numeric_limits<int64_t>::max()));
    // SQLITE_STATIC makes no copy: the caller's string must stay unchanged until the statement is
    // finalized, which happens before this function returns.
    sqlite3_bind_text(prepared, 1, cwd.data(), static_cast<int>(cwd.size()), SQLITE_STATIC);
    // The column is compared in whole seconds, so the division rounds a positive time down:
    // 1700000000999 becomes 1700000000, and a thread created earlier within that same second still
    // counts.
    sqlite3_bind_int64(prepared, 2, min_ts_ms / 1000);
    sqlite3_bind_int64(prepared, 3, bound_limit);

    Json threads = Json::array();
    for (;;) {
        const int step = sqlite3_step(prepared);
        if (step == SQLITE_DONE) break;
        // An error partway, such as a lock outlasting the timeout, drops the rows already
        // gathered; the caller gets the full list or a failure. The same holds for a column of the
        // wrong type.
        if (step != SQLITE_ROW) return Reply::fail(sqlite3_errmsg(db.get()));
        Result<std::string> id = text_column(prepared, 0);
        if (!id) return Reply::fail(id.error());
        Result<std::string> thread_cwd = text_column(prepared, 1);
        if (!thread_cwd) return Reply::fail(thread_cwd.error());
        if (auto wrong = check_column(prepared, 2, SQLITE_INTEGER)) return Reply::fail(std::move(*wrong));
        threads.push_back(thread_record(std::move(*id), sqlite3_column_int64(prepared, 2), std::move(*thread_cwd)));
    }
    return Reply::ok(std::move(threads));
}


// The newest state database under HOME's .codex folder; nothing when there is none.
Result<std::optional<std::string>> state_database() {
    using R = Result<std::optional<std::string>>;
    const Result<std::string> home = home_dir();
    if (!home) return R::fail(home.error());
    const std::string dir = join_path(*home, ".codex");
    // Without this test a missing folder would reach the listing and come back as a failure
    // instead of as no database.
    if (!has_metadata(dir)) return R::ok(std::nullopt);
    return newest_state_database(dir);
}

}  // namespace

Reply get_codex_threads_after(const std::string& cwd, int64_t min_ts_ms, std::optional<uint64_t> limit) {
    const Result<std::optional<std::string>> database = state_database();
    if (!database) return Reply::fail(database.error());
    if (!*database) return Reply::ok(Json::array());
    return query_threads(**database, cwd, min_ts_ms, limit.value_or(kDefaultLimit));
}

Result<std::optional<std::string>> codex_thread_cwd(const std::string& id) {
    using R = Result<std::optional<std::string>>;
    const R database = state_database();
    // A failure and an absent database both pass through unchanged, since the result type is the
    // same.
    if (!database || !*database) return database;
    // The connection stays inside this result, which must therefore outlive the statement declared
    // below.
    Result<Database> db = open_read_only(**database);
    if (!db) return R::fail(db.error());
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v2(db->get(), "SELECT cwd FROM threads WHERE id = ?1", -1, &prepared, nullptr) != SQLITE_OK) {
        return R::fail(sqlite3_errmsg(db->get()));
    }
    const Statement statement(prepared);
    sqlite3_bind_text(prepared, 1, id.data(), static_cast<int>(id.size()), SQLITE_STATIC);
    const int step = sqlite3_step(prepared);
    // An unknown id is a success holding nothing, which lets codex_conversation_missing go on to
    // look for a rollout file.
    if (step == SQLITE_DONE) return R::ok(std::nullopt);
    if (step != SQLITE_ROW) return R::fail(sqlite3_errmsg(db->get()));
    // Only the first row is read. A NULL folder is a failure here, not an absent thread.
    Result<std::string> cwd = text_column(prepared, 0);
    if (!cwd) return R::fail(cwd.error());
    return R::ok(std::move(*cwd));
}

}  // namespace orvane
