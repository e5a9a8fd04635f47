// The agent session lookups through orvane-headless on real-sized records, as the page's
// 1500 ms poll calls them: a 200 MB Claude Code history, a Codex CLI state database of 100000
// threads over 300 working directories (next to Debian's sqlite3 shell running the same query
// with the same bindings on the same file), and a Gemini CLI tmp folder of 500 project
// folders with 50 chats each.
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "child_process.h"
#include "timing.h"

namespace {

// Odd, so one sample sits in the middle of the sorted times. bench_gemini also divides by kRounds
// - 1, so it must stay above 1.
constexpr int kRounds = 21;
// Random records draw their project from 0 to kProjects - 1. The cases below name projects 7 and
// 42 and expect to find records for them, so this must stay well above 42.
constexpr int kProjects = 300;
// Common time base in seconds: the Claude history multiplies it by 1000, the Codex rows store it
// in both units and the Gemini chats use it as file time. In milliseconds it is 1790000000000, far
// below the 9000000000000 that some cases pass to make every record too old.
constexpr int64_t kStartSeconds = 1790000000;

// The same number gives the same path everywhere, which lets a request name a project that the
// generators wrote. Numbers are padded to three digits, so 7 becomes project-007; the Gemini
// folders go up to project-499.
std::string project_path(int i) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "/home/user/work/project-%03d", i);
    return buffer;
}

// Builds a version 7 shaped id from two random numbers; the digits 7 and 8 are fixed and no time
// is encoded. With a = 0x0123456789abcdef and b = 0xfedcba9876543210 the result is
// 01234567-89ab-7def-8fed-ba9876543210. Four bits of each number go unused. The 36 characters and
// the terminator fit the buffer.
std::string uuid(std::mt19937_64& rng) {
    char buffer[40];
    const uint64_t a = rng(), b = rng();
    std::snprintf(buffer, sizeof buffer, "%08llx-%04llx-7%03llx-8%03llx-%012llx", (unsigned long long)(a >> 32),
                  (unsigned long long)((a >> 16) & 0xffff), (unsigned long long)(a & 0xfff),
                  (unsigned long long)(b >> 52), (unsigned long long)(b & 0xffffffffffffull));
    return buffer;
}

// orvane-headless kept running: one request line in, one reply line out.
class Headless {
public:
    // The child takes its environment at this moment, so main must have set HOME to the temporary
    // folder before it constructs a Headless.
    Headless() : child_(spawn({ORVANE_HEADLESS_PATH}, true)) {}
    ~Headless() {
        ::close(child_.in);
        ::close(child_.out);
        // Its stdin is closed by now, which gives the process end of input; waitpid then blocks
        // until it has exited, so no process is left behind when the temporary folder goes.
        int status;
        ::waitpid(child_.pid, &status, 0);
    }
    // Sends one request and blocks until its reply is complete. Only one request may be
    // outstanding, because replies carry nothing here that would match them to a request.
    std::string call(const std::string& request) {
        // The line break ends the request, so the request text itself must not contain a raw one.
        const std::string line = request + "\n";
        (void)!::write(child_.in, line.data(), line.size());
        std::string reply;
        // A long reply arrives in several reads, so pieces are collected until the last byte is a
        // line break. This works because nothing follows a reply until the next request is sent.
        for (char buffer[65536];;) {
            const ssize_t n = ::read(child_.out, buffer, sizeof buffer);
            // On end of file or a read error the caller gets whatever had arrived, possibly an
            // empty string.
            if (n <= 0) return reply;
            reply.append(buffer, static_cast<size_t>(n));
            if (!reply.empty() && reply.back() == '\n') break;
        }
        reply.pop_back();
        return reply;
    }
    // Milliseconds the process has run on a CPU so far; unlike wall time, other programs
    // competing for the machine do not inflate it.
    double cpu_ms() const {
        // The first number in schedstat is the time spent on a CPU in nanoseconds; 2500000 there
        // comes back as 2.5. If the file can't be opened or parsed the result is 0.
        FILE* in = std::fopen(("/proc/" + std::to_string(child_.pid) + "/schedstat").c_str(), "r");
        unsigned long long ns = 0;
        if (in != nullptr) {
            if (std::fscanf(in, "%llu", &ns) != 1) ns = 0;
            std::fclose(in);
        }
        return static_cast<double>(ns) / 1e6;
    }
    struct Timing {
        double wall_ms;  // median
        double cpu_ms;   // mean per call
    };
    // `kRounds` calls after one warm-up; `reply` gets the last answer.
    Timing time(const std::string& request, std::string& reply) {
        // The first call fills caches and is not timed; its answer is overwritten by the rounds
        // below.
        reply = call(request);
        std::vector<double> times;
        // Read after the warm-up, so the difference at the end covers the timed calls alone.
        const double cpu_before = cpu_ms();
        for (int i = 0; i < kRounds; ++i) {
            const auto start = std::chrono::steady_clock::now();
            reply = call(request);
            times.push_back(ms_since(start));
        }
        // CPU time is taken over the whole loop and divided, so a single call too short to measure
        // well still counts. Computing the median here costs the child nothing, since it runs in
        // this process.
        return {median(times), (cpu_ms() - cpu_before) / kRounds};
    }

private:
    Child child_;
};

// Keeps a printed row short: 70 bytes pass unchanged, 71 or more become the first 67 plus three
// dots, again 70.
std::string shorten(const std::string& reply) { return reply.size() <= 70 ? reply : reply.substr(0, 67) + "..."; }

// --- Claude Code --------------------------------------------------------------------------

// Lines like the agent's, one in five with escapes (quotes, line breaks) in the prompt.
void write_claude_history(const std::string& path, size_t bytes, std::mt19937_64& rng) {
    FILE* out = std::fopen(path.c_str(), "w");
    std::string line;
    // Carries the time of the newest line so far; the lines after the loop continue from it.
    int64_t ms = kStartSeconds * 1000;
    size_t written = 0;
    // The size is a lower bound: the line that reaches it is still written whole, and 101 more
    // follow after the loop.
    while (written < bytes) {
        // Each step is 1000 to 60999 ms, so the times in this loop strictly increase and the file
        // stays in time order, oldest first.
        ms += 1000 + static_cast<int64_t>(rng() % 60000);
        // One letter repeated 40 to 159 times, so line lengths vary.
        std::string display(40 + rng() % 120, 'a' + static_cast<char>(rng() % 26));
        // In the raw string the backslashes are written as they stand. They are JSON escapes, so
        // the record remains a single line of the file.
        if (rng() % 5 == 0) display += R"( with \"quotes\" and\na second line)";
        line = R"({"display":")" + display + R"(","pastedContents":{},"timestamp":)" + std::to_string(ms) +
               R"(,"project":")" + project_path(static_cast<int>(rng() % kProjects)) + R"(","sessionId":")" + uuid(rng) +
               "\"}\n";
        std::fwrite(line.data(), 1, line.size(), out);
        written += line.size();
    }
    // The pending window's project: its newest line a hundred lines from the end.
    line = R"({"display":"fix the build","pastedContents":{},"timestamp":)" + std::to_string(ms) +
           R"(,"project":"/home/user/work/pending","sessionId":"dc753efc-f379-4bd8-8d94-8ecaeb9fe995"})" "\n";
    std::fwrite(line.data(), 1, line.size(), out);
    // These use projects 0 to 99 once each and never the pending one, so a search from the end
    // passes exactly 100 lines before it meets the match. Their times start at the pending line's
    // own and rise by 1 ms.
    for (int i = 0; i < 100; ++i) {
        line = R"({"display":"later prompt","pastedContents":{},"timestamp":)" + std::to_string(ms + i) +
               R"(,"project":")" + project_path(i) + R"(","sessionId":")" + uuid(rng) + "\"}\n";
        std::fwrite(line.data(), 1, line.size(), out);
    }
    std::fclose(out);
}

// The history is written while the core is already running, so the core can find it only by
// looking at the disk during a call.
void bench_claude(Headless& core, const std::string& home, std::mt19937_64& rng) {
    std::filesystem::create_directories(home + "/.claude");
    const std::string history = home + "/.claude/history.jsonl";
    write_claude_history(history, 200u * 1000 * 1000, rng);
    std::printf("claude  history.jsonl %.0f MB\n", std::filesystem::file_size(history) / 1e6);
    // The first request ends its path with a slash that the history line lacks, so a hit depends
    // on the lookup treating both spellings alike. No generated line uses the second path, so that
    // search finds nothing. The third names a project with many lines, one of them among the last
    // hundred, but a minimum time later than all of them.
    const struct {
        const char* what;
        std::string request;
    } cases[] = {
        {"latest_session_after, found 100 lines from the end",
         R"({"cmd":"get_claude_latest_session_after","args":{"projectPath":"/home/user/work/pending/","minTsMs":0}})"},
        {"latest_session_after, project not in the last MiB",
         R"({"cmd":"get_claude_latest_session_after","args":{"projectPath":"/home/user/work/elsewhere","minTsMs":0}})"},
        {"latest_session_after, every line of a busy project too old",
         R"({"cmd":"get_claude_latest_session_after","args":{"projectPath":")" + project_path(7) +
             R"(","minTsMs":9000000000000}})"},
    };
    for (const auto& c : cases) {
        std::string reply;
        const Headless::Timing t = core.time(c.request, reply);
        std::printf("  %-58s %7.3f ms median, %6.3f ms CPU (goal <= 5 ms)  %s\n", c.what, t.wall_ms, t.cpu_ms,
                    shorten(reply).c_str());
    }
    // Frees the 200 MB before the next benchmark fills the disk with its own data.
    std::filesystem::remove(history);
}

// --- Codex CLI ----------------------------------------------------------------------------

void exec_or_die(sqlite3* db, const char* sql) {
    char* error = nullptr;
    // sqlite3_exec runs the statements of the string in turn and stops at the first error. A
    // failure ends the whole program, since timings over a half-made database would mean nothing.
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", error);
        std::exit(1);
    }
}

// The same text as project_path(42), so besides the newest thread about one in 300 random threads
// has this directory too. The pending case therefore needs its time limit to narrow the rows, not
// the directory alone.
constexpr const char* kPendingCodexCwd = "/home/user/work/project-042";

// A state database shaped like the agent's: `threads` with some twenty columns, no index
// beyond the primary key, WAL mode.
void write_codex_database(const std::string& path, int threads, std::mt19937_64& rng) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // The journal mode comes first because SQLite can't switch to WAL inside a transaction. The
    // closing BEGIN leaves one open for all the inserts, up to the COMMIT below; without it each
    // row would be a transaction of its own.
    exec_or_die(db,
                "PRAGMA journal_mode=WAL;"
                "CREATE TABLE threads (id TEXT PRIMARY KEY, rollout_path TEXT NOT NULL, created_at INTEGER NOT NULL,"
                " updated_at INTEGER NOT NULL, created_at_ms INTEGER, updated_at_ms INTEGER, source TEXT NOT NULL,"
                " model_provider TEXT NOT NULL, cwd TEXT NOT NULL, title TEXT NOT NULL, sandbox_policy TEXT NOT NULL,"
                " approval_mode TEXT NOT NULL, tokens_used INTEGER NOT NULL DEFAULT 0, has_user_event INTEGER NOT NULL"
                " DEFAULT 0, archived INTEGER NOT NULL DEFAULT 0, archived_at INTEGER, git_sha TEXT, git_branch TEXT,"
                " git_origin_url TEXT, cli_version TEXT NOT NULL DEFAULT '', first_user_message TEXT NOT NULL DEFAULT '',"
                " agent_nickname TEXT, memory_mode TEXT NOT NULL DEFAULT 'enabled');"
                "BEGIN;");
    sqlite3_stmt* insert = nullptr;
    // Seven bindings fill nineteen columns: ?3 gives both times in seconds and, multiplied, in
    // milliseconds, and ?5 is both title and first message.
    sqlite3_prepare_v2(db,
                       "INSERT INTO threads (id, rollout_path, created_at, updated_at, created_at_ms, updated_at_ms,"
                       " source, model_provider, cwd, title, sandbox_policy, approval_mode, tokens_used, has_user_event,"
                       " git_sha, git_branch, git_origin_url, cli_version, first_user_message)"
                       " VALUES (?1, ?2, ?3, ?3, ?3 * 1000, ?3 * 1000, 'cli', 'openai', ?4, ?5, 'workspace-write',"
                       " 'on-request', ?6, 1, ?7, 'main', 'git@example.com:user/repo.git', '0.177.3', ?5)",
                       -1, &insert, nullptr);
    for (int i = 0; i < threads; ++i) {
        const std::string id = uuid(rng);
        const std::string rollout = "/home/user/.codex/sessions/2026/12/15/rollout-2026-12-15T11-47-" + id + ".jsonl";
        // The newest thread belongs to the pending window's directory.
        const std::string cwd = i == threads - 1 ? kPendingCodexCwd : project_path(static_cast<int>(rng() % kProjects));
        const std::string title = "Fix the failing test in module " + std::to_string(rng() % 1000) + " and tidy up";
        const std::string sha = uuid(rng) + "abcd";
        // SQLITE_TRANSIENT makes SQLite copy the text. Bindings outlive sqlite3_reset, while these
        // strings end with each pass of the loop.
        sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, rollout.c_str(), -1, SQLITE_TRANSIENT);
        // One thread every 30 seconds, so creation time rises with i and the last row inserted is
        // the newest. bench_codex computes that row's time with the same formula; change both
        // together.
        sqlite3_bind_int64(insert, 3, kStartSeconds + i * 30);
        sqlite3_bind_text(insert, 4, cwd.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 5, title.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 6, static_cast<int64_t>(rng() % 200000));
        sqlite3_bind_text(insert, 7, sha.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        // Makes the statement ready to run again. The old bindings stay, but all seven are set
        // anew on the next pass.
        sqlite3_reset(insert);
    }
    // Has to come before the close, as sqlite3_close refuses a connection that still has
    // statements.
    sqlite3_finalize(insert);
    exec_or_die(db, "COMMIT;");
    // Closing the last connection moves the WAL contents into the main file, so the file size
    // printed later covers all rows.
    sqlite3_close(db);
}

struct ShellRun {
    double wall_ms;
    double cpu_ms;
};

// Debian's shell, started for one query as the lookup opens one connection per call; returns
// its times and its output.
ShellRun sqlite3_shell(const std::string& database, const std::string& cwd, int64_t min_seconds, int64_t limit,
                       std::string& output) {
    // The double quotes are for the shell's own command parser, the single quotes inside make the
    // value an SQL text. An empty directory becomes '', which the query's first condition takes as
    // no filter. A directory containing quotes would break the script.
    const std::string script = ".parameter set ?1 \"'" + cwd + "'\"\n.parameter set ?2 " + std::to_string(min_seconds) +
                               "\n.parameter set ?3 " + std::to_string(limit) +
                               "\nSELECT id, cwd, created_at FROM threads WHERE (?1 = '' OR cwd = ?1) AND created_at >= ?2 "
                               "ORDER BY created_at ASC LIMIT ?3;\n";
    // Started before the spawn, so the shell's start-up counts towards its wall time.
    const auto start = std::chrono::steady_clock::now();
    Child shell = spawn({"/usr/bin/sqlite3", "-readonly", database.c_str()}, true);
    (void)!::write(shell.in, script.data(), script.size());
    ::close(shell.in);
    output.clear();
    char buffer[65536];
    // Reads until the shell closes its stdout, so a large result can't fill the pipe and leave the
    // shell stuck before the wait.
    for (ssize_t n; (n = ::read(shell.out, buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<size_t>(n));
    ::close(shell.out);
    int status;
    rusage usage{};
    ::wait4(shell.pid, &status, 0, &usage);
    // wait4 reports the usage of this one child. User and system time are added and turned into
    // milliseconds: 3000 us and 1500 us give 4.5.
    const double cpu = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                       (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    return {ms_since(start), cpu};
}

// Moves on by one character after each hit, so overlapping hits count too: "aa" occurs twice in
// "aaa".
size_t count_of(const std::string& text, const std::string& needle) {
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
    return count;
}

void bench_codex(Headless& core, const std::string& home, std::mt19937_64& rng) {
    const std::string dir = home + "/.codex";
    std::filesystem::create_directories(dir);
    // Small databases beside the real one, so the lookup meets a folder in which the state file is
    // not the only candidate.
    for (const char* other : {"logs_2.sqlite", "goals_1.sqlite", "memories_1.sqlite", "queue_1.sqlite"}) {
        sqlite3* db = nullptr;
        sqlite3_open((dir + "/" + other).c_str(), &db);
        exec_or_die(db, "CREATE TABLE t (x);");
        sqlite3_close(db);
    }
    const std::string database = dir + "/state_5.sqlite";
    constexpr int kThreads = 100000;
    write_codex_database(database, kThreads, rng);
    std::printf("codex   state_5.sqlite %.1f MB, %d threads over %d directories\n",
                std::filesystem::file_size(database) / 1e6, kThreads, kProjects);
    // The creation time of the newest thread: 1790000000 + 99999 * 30 = 1792999970.
    const int64_t last = kStartSeconds + (kThreads - 1) * 30;
    // The pending case starts 600 seconds before the newest thread, a span of 21 threads over all
    // directories. The extra 999 ms make the limit fall inside a second: 1792999370999 divided by
    // 1000 gives the shell 1792999370, so a thread created in that second still counts. A lookup
    // that rounds otherwise can show up as a row mismatch.
    const struct {
        const char* what;
        std::string cwd;
        int64_t min_ts_ms;
        int64_t limit;
    } cases[] = {
        {"pending window: one directory, last 10 minutes", kPendingCodexCwd, (last - 600) * 1000 + 999, 50},
        {"one directory since the start, limit 50", project_path(42), 0, 50},
        {"every directory since the start, limit 50", "", 0, 50},
    };
    for (const auto& c : cases) {
        const std::string request = R"({"cmd":"get_codex_threads_after","args":{"cwd":")" + c.cwd + R"(","minTsMs":)" +
                                    std::to_string(c.min_ts_ms) + R"(,"limit":)" + std::to_string(c.limit) + "}}";
        std::string reply, shell_output;
        std::vector<double> ours, shell, ours_cpu, shell_cpu;
        // One untimed run of each side, so neither pays for a cold file cache in its first round.
        sqlite3_shell(database, c.cwd, c.min_ts_ms / 1000, c.limit, shell_output);
        core.call(request);
        for (int i = 0; i < kRounds; ++i) {  // alternated, so both meet the same machine load
            // Read outside the wall time, because opening and parsing the proc file takes time of
            // its own.
            const double cpu_before = core.cpu_ms();
            auto start = std::chrono::steady_clock::now();
            reply = core.call(request);
            ours.push_back(ms_since(start));
            ours_cpu.push_back(core.cpu_ms() - cpu_before);
            const ShellRun run = sqlite3_shell(database, c.cwd, c.min_ts_ms / 1000, c.limit, shell_output);
            shell.push_back(run.wall_ms);
            shell_cpu.push_back(run.cpu_ms);
        }
        const double o = median(ours), s = median(shell), oc = median(ours_cpu), sc = median(shell_cpu);
        // Counts one key per thread in the reply and one line per row from the shell. Only the
        // numbers are compared, not the rows themselves.
        const size_t rows = count_of(reply, "\"session_id\""), shell_rows = count_of(shell_output, "\n");
        std::printf("  %s: rows %zu/%zu%s\n", c.what, rows, shell_rows, rows == shell_rows ? "" : " MISMATCH");
        // A ratio below 1 means the core was faster than the shell.
        std::printf("    wall median: orvane %7.2f ms, sqlite3 shell %7.2f ms, ratio %.2fx (goal <= 1.2x)\n", o, s, o / s);
        std::printf("    CPU median:  orvane %7.2f ms, sqlite3 shell %7.2f ms, ratio %.2fx (goal <= 1.2x)\n", oc, sc,
                    oc / sc);
    }
    std::filesystem::remove_all(dir);
}

// --- Gemini CLI ---------------------------------------------------------------------------

std::string gemini_folder_name(int i) { return i == 0 ? "proj" : "proj-" + std::to_string(i); }

void write_gemini_tmp(const std::string& tmp, int folders, int chats, std::mt19937_64& rng) {
    std::string message(600, 'm');
    for (int f = 0; f < folders; ++f) {
        const std::string dir = tmp + "/" + gemini_folder_name(f);
        std::filesystem::create_directories(dir + "/chats");
        FILE* root = std::fopen((dir + "/.project_root").c_str(), "w");
        // The path is written without a line break after it.
        std::fputs(project_path(f).c_str(), root);
        std::fclose(root);
        for (int c = 0; c < chats; ++c) {
            const std::string id = uuid(rng);
            const std::string path = dir + "/chats/session-2026-12-15T11-" + std::to_string(c) + "-" + id.substr(0, 8) + ".jsonl";
            FILE* out = std::fopen(path.c_str(), "w");
            // Three lines: a header, one user message of 600 bytes and an update that moves
            // lastUpdated on. The times inside are the same for every chat, so only the file times
            // below tell which is newest.
            std::fprintf(out,
                         "{\"sessionId\":\"%s\",\"projectHash\":\"9f2c\",\"startTime\":\"2026-12-15T11:47:02.113Z\","
                         "\"lastUpdated\":\"2026-12-15T11:47:02.113Z\",\"kind\":\"main\"}\n"
                         "{\"id\":\"m1\",\"type\":\"user\",\"content\":[{\"text\":\"%s\"}]}\n"
                         "{\"$set\":{\"lastUpdated\":\"2026-12-15T11:47:09.500Z\"}}\n",
                         id.c_str(), message.c_str());
            std::fclose(out);
            // Set after fclose, since writing would change the modification time again. Chats are
            // a minute apart, so the newest in each folder is number 49, at kStartSeconds + 2940.
            const timespec times[2] = {{kStartSeconds + c * 60, 0}, {kStartSeconds + c * 60, 0}};
            ::utimensat(AT_FDCWD, path.c_str(), times, 0);
        }
    }
}

void bench_gemini(Headless& core, const std::string& home, std::mt19937_64& rng) {
    const std::string tmp = home + "/.gemini/tmp";
    constexpr int kFolders = 500, kChats = 50;
    write_gemini_tmp(tmp, kFolders, kChats, rng);
    std::printf("gemini  tmp with %d project folders of %d chats\n", kFolders, kChats);
    // The folders in the order the listing visits them, to pick first, middle and last.
    std::vector<int> order;
    for (const auto& entry : std::filesystem::directory_iterator(tmp)) {
        const std::string name = entry.path().filename();
        // Turns a folder name back into its project number: "proj-17" gives 17 and plain "proj"
        // gives 0. Any other kind of name in the folder would make stoi throw.
        order.push_back(name == "proj" ? 0 : std::stoi(name.substr(5)));
    }
    auto request = [](const std::string& project, int64_t min_ts_ms) {
        return R"({"cmd":"get_gemini_latest_session_after","args":{"projectPath":")" + project +
               R"(","minTsMs":)" + std::to_string(min_ts_ms) + "}}";
    };
    // Over projects spread evenly through the listing: each call's time, one median.
    std::vector<double> spread;
    double spread_cpu = 0;
    for (int k = 0; k < kRounds; ++k) {
        // Multiplies before dividing to spread the picks evenly: with 500 folders, rounds 0, 10
        // and 20 take positions 0, 249 and 499, so both ends of the listing are included.
        const std::string r = request(project_path(order[k * (order.size() - 1) / (kRounds - 1)]), 0);
        // Each round asks for another project, so each needs its own untimed call first.
        core.call(r);
        const double cpu_before = core.cpu_ms();
        const auto start = std::chrono::steady_clock::now();
        core.call(r);
        spread.push_back(ms_since(start));
        spread_cpu += core.cpu_ms() - cpu_before;
    }
    std::printf("  %-58s %7.3f ms median, %6.3f ms CPU (goal <= 5 ms)\n",
                "latest_session_after, projects spread over the listing", median(spread), spread_cpu / kRounds);
    const struct {
        const char* what;
        std::string request;
    } cases[] = {
        {"latest_session_after, first folder listed", request(project_path(order.front()), 0)},
        {"latest_session_after, last folder listed", request(project_path(order.back()), 0)},
        {"latest_session_after, last folder, no chat new enough", request(project_path(order.back()), 9000000000000)},
        {"latest_session_after, no folder matches (worst case)", request("/home/user/work/none", 0)},
    };
    for (const auto& c : cases) {
        std::string reply;
        const Headless::Timing t = core.time(c.request, reply);
        std::printf("  %-58s %7.3f ms median, %6.3f ms CPU  %s\n", c.what, t.wall_ms, t.cpu_ms, shorten(reply).c_str());
    }
}

}  // namespace

int main() {
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name into it.
    char pattern[] = "/tmp/orvane-agent-lookups-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 1;
    const std::string root = pattern;
    const std::string home = root + "/home";
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    // One generator with a fixed seed runs through all three benchmarks, so changing how many
    // numbers one draws changes the data of those after it.
    std::mt19937_64 rng(11);
    {
        // The block ends the child before the folder that serves as its home is removed.
        Headless core;
        bench_claude(core, home, rng);
        bench_codex(core, home, rng);
        bench_gemini(core, home, rng);
    }
    std::filesystem::remove_all(root);
    return 0;
}
