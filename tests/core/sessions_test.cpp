// The session commands with real shells in real pseudo-terminals, run both in this process and
// through orvane-headless.
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "process_probe.h"
#include "session_drivers.h"

namespace orvane::testing {
namespace {

namespace fs = std::filesystem;

// Runs the session commands against real shells, once through the command table in this process
// and once through an orvane-headless child. A test first shapes the environment, then its first
// use of `driver()` starts the core, which passes that environment on to the shells. From there it
// types lines, waits for markers or numbers in the collected output, and counts the core's
// processes, threads and descriptors to find leftovers. TearDown checks the event payloads and
// then drops the driver, which closes its sessions while the folders and the environment are still
// in place.
class SessionCommands : public ::testing::TestWithParam<DriverKind> {
protected:
    void SetUp() override {
        env_.set("HOME", home_.path().c_str());
        env_.set("SHELL", "/bin/sh");  // a quiet, quick shell with no start-up files
    }
    void TearDown() override {
        // A test that never called `driver()` has none. The count lives in the driver, so it is
        // read before the reset.
        if (driver_) {
            EXPECT_EQ(driver_->malformed_events(), 0u) << "an event payload was not {\"id\",\"data\"}";
        }
        driver_.reset();
    }

    // Started on first use, so that a test can shape the environment first.
    SessionDriver& driver() {
        if (!driver_) driver_ = make_driver(GetParam());
        return *driver_;
    }

    // Creates a session and waits for its shell's first prompt: text typed earlier would be echoed
    // by the terminal before the prompt and mix with it.
    std::string start(const Json& args) {
        const std::string id = driver().create(args);
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_TRUE(eventually([&] { return driver().events_of(id) > 0; })) << "no prompt";
        return id;
    }

    // Types `command` into the shell and returns the session's whole output once it has run and the
    // shell prompts again.
    std::string run_in_shell(const std::string& id, const std::string& command) {
        // The number tells this command's marker from earlier ones, as the output is never
        // cleared, and the colon keeps `END1:` from matching inside `END10:`. The first call types
        // `echo EN""D1:`, which prints `END1:`.
        const std::string marker = "END" + std::to_string(++commands_) + ":";
        // Quoting splits the marker in the typed line, so only the command's own output matches it.
        EXPECT_TRUE(driver().write(id, command + "; echo EN\"\"D" + std::to_string(commands_) + ":\r").ok);
        EXPECT_TRUE(driver().wait_for_output(id, marker)) << "output so far: " << driver().output_of(id);
        // Wait for the next prompt too, so that the next typed line cannot overtake it.
        EXPECT_TRUE(eventually([&] {
            const std::string output = driver().output_of(id);
            // Two characters, `\r\n`, end the marker's line, and anything beyond them is the new
            // prompt. With `END1:` at offset 40 the output must be longer than 47 characters.
            return output.size() > output.rfind(marker) + marker.size() + 2;
        })) << "no prompt after " << marker;
        return driver().output_of(id);
    }

    // The number after `label=` in the session's output, once it has appeared.
    pid_t wait_for_number(const std::string& id, const std::string& label) {
        // The echo of a typed `pid=$$` does not match, because a digit has to follow the equals
        // sign.
        const std::regex pattern(label + "=([0-9]+)");
        std::smatch match;
        eventually([&] {
            const std::string output = driver().output_of(id);
            return std::regex_search(output, match, pattern);
        });
        // The search is repeated on a string that outlives `match`: the match holds iterators into
        // the string searched, and the one in the lambda is gone by now.
        const std::string output = driver().output_of(id);
        // -1 tells the caller that no number came in time, which is why the tests assert that a
        // pid is above 0 before they use or signal it.
        if (!std::regex_search(output, match, pattern)) return -1;
        return static_cast<pid_t>(std::stol(match[1]));
    }

    TempDir home_;
    EnvOverride env_;
    std::unique_ptr<SessionDriver> driver_;
    int commands_ = 0;
};

TEST_P(SessionCommands, CreateRepliesWithADistinctVersion4Id) {
    // Only the version digit, the 4 that opens the third group, is fixed; the fourth group may be
    // any hex digits.
    const std::regex uuid_v4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{12}");
    const CallResult first = driver().call("create_session", Json::object());
    // An explicit null for either argument must be accepted just as leaving it out is.
    const CallResult second = driver().call("create_session", Json{{"shell", nullptr}, {"cwd", nullptr}});
    ASSERT_TRUE(first.ok) << first.error;
    ASSERT_TRUE(second.ok) << second.error;
    ASSERT_EQ(first.value.size(), 1u) << first.value.dump();
    const std::string a = first.value["id"], b = second.value["id"];
    EXPECT_TRUE(std::regex_match(a, uuid_v4)) << a;
    EXPECT_TRUE(std::regex_match(b, uuid_v4)) << b;
    EXPECT_NE(a, b);
}

enum class Where { Given, Home, AppDirectory };

// `cwd` is a function because the folder and file exist only once the test runs. An empty optional
// leaves the argument out of the command, which is a different case from passing an empty string.
struct DirectoryCase {
    const char* name;
    std::function<std::optional<std::string>(const std::string& folder, const std::string& file)> cwd;
    bool home_is_folder;
    Where expected;
};

// A directory that cannot be used, or none at all, leads to HOME. Only the last row, where HOME
// itself is a plain file, reaches the app's own directory.
const DirectoryCase kDirectoryCases[] = {
    {"existing folder", [](auto& folder, auto&) { return folder; }, true, Where::Given},
    {"folder relative to the app", [](auto& folder, auto&) { return fs::relative(folder).string(); }, true,
     Where::Given},
    {"missing folder", [](auto& folder, auto&) { return folder + "/missing"; }, true, Where::Home},
    {"a file", [](auto&, auto& file) { return file; }, true, Where::Home},
    {"empty path", [](auto&, auto&) { return std::string(); }, true, Where::Home},
    {"not given", [](auto&, auto&) { return std::nullopt; }, true, Where::Home},
    {"missing folder and HOME not a folder", [](auto& folder, auto&) { return folder + "/missing"; }, false,
     Where::AppDirectory},
};

TEST_P(SessionCommands, ShellStartsInTheGivenFolderElseHomeElseTheAppDirectory) {
    TempDir elsewhere;
    const std::string file = elsewhere.path() + "/plain-file";
    std::ofstream(file) << "x";
    for (const DirectoryCase& c : kDirectoryCases) {
        SCOPED_TRACE(c.name);
        EnvOverride home;
        // This has to come before the core is started again, since a child process gets its
        // environment when it is spawned.
        if (!c.home_is_folder) home.set("HOME", file.c_str());
        driver_.reset();  // a fresh core that sees this case's environment

        Json args = Json::object();
        if (auto cwd = c.cwd(elsewhere.path(), file)) args["cwd"] = *cwd;
        const std::string id = start(args);
        // `-P` prints the path with symbolic links resolved, which is what `fs::canonical` gives
        // for the expected side, so a linked temporary folder still compares equal.
        const std::string output = run_in_shell(id, "pwd -P");
        const std::string expected = c.expected == Where::Given  ? fs::canonical(elsewhere.path()).string()
                                     : c.expected == Where::Home ? fs::canonical(home_.path()).string()
                                                                 : fs::canonical(fs::current_path()).string();
        // The line ends on both sides demand a whole line, so a longer path that merely contains
        // the expected one does not pass. The terminal turns each `\n` into `\r\n`.
        EXPECT_NE(output.find("\r\n" + expected + "\r\n"), std::string::npos) << output;
    }
}

struct FailingShell {
    const char* name;
    std::string program;
    const char* message;
};

TEST_P(SessionCommands, AShellThatCannotStartFailsAndRegistersNothing) {
    const std::string not_executable = home_.path() + "/not-executable";
    // A file created through a stream gets no execute permission, which is what its case below
    // needs.
    std::ofstream(not_executable) << "#!/bin/sh\n";
    const FailingShell cases[] = {
        {"name not in PATH", "orvane-no-such-program", "No such file or directory (os error 2)"},
        {"missing path", "/nonexistent/bin/sh", "No such file or directory (os error 2)"},
        {"empty name", "", "No such file or directory (os error 2)"},
        {"file without execute permission", not_executable, "Permission denied (os error 13)"},
        {"a folder", home_.path(), "Permission denied (os error 13)"},
    };
    // The headless driver cannot see the registry and gives an empty optional both times, so the
    // comparison has force only in this process.
    const auto registered = driver().registry_size();
    for (const FailingShell& c : cases) {
        SCOPED_TRACE(c.name);
        const CallResult reply = driver().call("create_session", Json{{"shell", c.program}});
        EXPECT_FALSE(reply.ok) << reply.value.dump();
        EXPECT_EQ(reply.error, c.message);
        EXPECT_EQ(driver().registry_size(), registered);
        EXPECT_TRUE(children_of(driver().core_pid()).empty()) << "a process was left behind";
    }
    // The total includes malformed events, so a failed start may not send even a broken one.
    EXPECT_EQ(driver().total_events(), 0u);
}

TEST_P(SessionCommands, ShellSeesTheTerminalVariablesAndNoneOfTheRemovedOnes) {
    env_.set("ANTHROPIC_API_KEY", "sk-secret");
    // The lower-case and mixed-case names check that variables are removed whatever their
    // spelling.
    env_.set("anthropic_model", "lower-case-model");
    env_.set("KIMI_API_KEY", "kimi-secret");
    env_.set("npm_config_prefix", "/prefix/lower");
    env_.set("NPM_CONFIG_PREFIX", "/prefix/upper");
    env_.set("Npm_Config_Prefix", "/prefix/mixed");
    env_.set("TERM", "dumb");
    env_.set("TERM_PROGRAM", "something-else");
    env_.set("ORVANE_TEST_KEPT", "kept");
    const std::string id = start(Json{{"shell", "/bin/sh"}});
    const std::string output = run_in_shell(id, "env");

    for (const char* line : {"TERM=xterm-256color", "COLORTERM=truecolor", "TERM_PROGRAM=pinloom",
                             "TERM_PROGRAM_VERSION=0.1.0", "ORVANE_TEST_KEPT=kept"}) {
        // The newline before and the carriage return after make this a whole-line match, so
        // neither a longer name nor a longer value passes.
        EXPECT_NE(output.find(std::string("\n") + line + "\r"), std::string::npos) << line << " missing in\n" << output;
    }
    // In lower case one search covers every spelling: `Npm_Config_Prefix=` and
    // `NPM_CONFIG_PREFIX=` both become `npm_config_prefix=`.
    std::string lower = output;
    // `tolower` is undefined for a negative value, which a plain char can hold, hence the cast to
    // unsigned char.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (const char* removed : {"npm_config_prefix=", "anthropic_api_key=", "anthropic_model=", "kimi_api_key="}) {
        EXPECT_EQ(lower.find(removed), std::string::npos) << removed << " present in\n" << output;
    }
    EXPECT_EQ(output.find("TERM=dumb"), std::string::npos);
    EXPECT_EQ(output.find("something-else"), std::string::npos);
}

TEST_P(SessionCommands, TypedLineIsEchoedAndRunAsEvents) {
    const std::string id = start(Json::object());
    ASSERT_TRUE(driver().write(id, "echo hi\r").ok);
    // The terminal echoes the typed `\r` as `\r\n`, and the newline that `echo` prints comes out
    // the same way.
    EXPECT_TRUE(driver().wait_for_output(id, "echo hi\r\nhi\r\n")) << driver().output_of(id);
    EXPECT_TRUE(driver().write(id, "").ok) << "an empty write succeeds";
}

TEST_P(SessionCommands, ResizeReachesTheTerminalAsGiven) {
    const std::string id = start(Json{{"shell", "/bin/sh"}});
    EXPECT_NE(run_in_shell(id, "stty size").find("\r\n30 120\r\n"), std::string::npos) << "initial size";
    struct Size {
        int cols, rows;
        const char* shown;
    };
    // `stty size` prints rows before columns, so 77 columns by 33 rows shows as `33 77`. Zero and
    // 65535 are the ends of the 16-bit fields that hold a terminal's size, and both must arrive
    // unchanged.
    for (const Size size : {Size{77, 33, "33 77"}, Size{0, 10, "10 0"}, Size{65535, 1, "1 65535"}}) {
        const CallResult reply =
            driver().call("resize_session", Json{{"id", id}, {"cols", size.cols}, {"rows", size.rows}});
        EXPECT_TRUE(reply.ok) << reply.error;
        EXPECT_NE(run_in_shell(id, "stty size").find(std::string("\r\n") + size.shown + "\r\n"), std::string::npos)
            << size.shown;
    }
}

TEST_P(SessionCommands, ClosedAndUnknownSessionsAreNotFoundAndCloseTwiceIsNull) {
    const std::string id = driver().create(Json::object());
    // The real id gets one more close at the start of its turn. From then on a closed session and
    // one that never existed must answer alike.
    for (const std::string& gone : {id, std::string("never-created")}) {
        SCOPED_TRACE(gone);
        if (gone == id) {
            const CallResult first = driver().call("close_session", Json{{"id", id}});
            EXPECT_TRUE(first.ok && first.value.is_null()) << first.error;
        }
        const CallResult again = driver().call("close_session", Json{{"id", gone}});
        EXPECT_TRUE(again.ok && again.value.is_null()) << again.error;
        EXPECT_EQ(driver().write(gone, "ls\r").error, "session not found");
        EXPECT_EQ(driver().call("resize_session", Json{{"id", gone}, {"cols", 80}, {"rows", 24}}).error,
                  "session not found");
    }
    // A driver that cannot see the registry passes through the default.
    EXPECT_EQ(driver().registry_size().value_or(0), 0u);
}

TEST_P(SessionCommands, AShellThatExitsStaysRegisteredIsReapedAndIsTold) {
    const std::string id = start(Json{{"shell", "/bin/sh"}});
    // `$$` expands to the shell's own pid, which is printed before the shell ends with status 5.
    ASSERT_TRUE(driver().write(id, "echo pid=$$; exit 5\r").ok);
    const pid_t shell = wait_for_number(id, "pid");
    ASSERT_GT(shell, 0) << driver().output_of(id);
    // The shell must leave the process table with no `close_session` sent, so the core has to reap
    // it by itself.
    EXPECT_TRUE(eventually([&] { return process_gone(shell); })) << "the exited shell is still in the process table";
    EXPECT_EQ(zombie_children(driver().core_pid()), 0u);
    EXPECT_TRUE(eventually([&] { return !driver().exits_of(id).empty(); })) << "no exit event";
    EXPECT_EQ(driver().exits_of(id), std::vector<int>{5});
    EXPECT_EQ(driver().registry_size().value_or(1), 1u);
    const CallResult resize = driver().call("resize_session", Json{{"id", id}, {"cols", 90}, {"rows", 20}});
    EXPECT_TRUE(resize.ok) << resize.error;
    // Only this one error is ruled out, as the session is still registered. Whether a write to an
    // ended shell succeeds is left open.
    EXPECT_NE(driver().write(id, "x").error, "session not found");
    EXPECT_TRUE(driver().call("close_session", Json{{"id", id}}).ok);
}

struct BackgroundJob {
    const char* name;
    const char* command;  // starts a job that keeps the terminal open and prints its pid as bg=N
};

TEST_P(SessionCommands, CloseEndsTheOutputThreadWhileABackgroundJobHoldsTheTerminal) {
    const BackgroundJob jobs[] = {
        {"silent", "sleep 1000 & echo bg=$!"},
        {"printing", "while :; do echo tick; sleep 0.01; done & echo bg=$!"},
    };
    for (const BackgroundJob& job : jobs) {
        SCOPED_TRACE(job.name);
        const pid_t core = driver().core_pid();
        // Counted before the session exists, so the count has to fall back to this once the
        // session's output thread has ended.
        const size_t threads_before = thread_count(core);
        const std::string id = start(Json{{"shell", "/bin/sh"}});
        ASSERT_TRUE(driver().write(id, std::string(job.command) + "\r").ok);
        const pid_t background = wait_for_number(id, "bg");
        ASSERT_GT(background, 0) << driver().output_of(id);

        ASSERT_TRUE(driver().call("close_session", Json{{"id", id}}).ok);
        EXPECT_TRUE(eventually([&] { return thread_count(core) == threads_before; }, std::chrono::seconds(1) * kSlowBuildFactor))
            << "the output thread is still running";
        // Taken only after the thread count has dropped. The printing job ticks about every 10 ms,
        // so a thread still reading would add several events during the 100 ms pause.
        const size_t events_after_close = driver().events_of(id);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(driver().events_of(id), events_after_close);
        EXPECT_TRUE(driver().exits_of(id).empty()) << "a closed session is no shell that ended by itself";
        // The job has to be alive here, otherwise the checks above would not show that close works
        // while something holds the terminal open. The test then kills it itself.
        EXPECT_FALSE(process_gone(background)) << "only the shell is terminated";
        ::kill(background, SIGKILL);
    }
}

TEST_P(SessionCommands, RepeatedCreateAndCloseLeavesNothingBehind) {
    const pid_t core = driver().core_pid();
    // One harmless command runs first, so that whatever the core sets up for its first request is
    // already in the counts below.
    driver().call("close_session", Json{{"id", "warm-up"}});
    const auto descriptors = open_descriptors(core);
    const size_t threads = thread_count(core);
    for (int cycle = 0; cycle < 200; ++cycle) {
        // No prompt is awaited, so a close can also meet a shell that is still starting. Over 200
        // cycles even a leak that happens now and then adds up.
        const CallResult created = driver().call("create_session", Json{{"shell", "/bin/sh"}});
        ASSERT_TRUE(created.ok) << "cycle " << cycle << ": " << created.error;
        ASSERT_TRUE(driver().call("close_session", Json{{"id", created.value["id"]}}).ok);
    }
    EXPECT_TRUE(eventually([&] { return thread_count(core) == threads; })) << thread_count(core) << " threads";
    // The descriptors themselves are compared, not just their number, so one lost and another
    // gained does not pass.
    EXPECT_TRUE(eventually([&] { return open_descriptors(core) == descriptors; }))
        << open_descriptors(core).size() << " descriptors, " << descriptors.size() << " before";
    EXPECT_TRUE(children_of(core).empty()) << children_of(core).size() << " children left";
}

// A command line that sets the terminal raw and reads nothing until the file "go" appears in the
// shell's folder (or 30 s pass), then reads `size` bytes and prints their SHA-256.
std::string read_later_command(size_t size) {
    // READY is printed only after `stty` has taken effect, so input sent after it meets a raw
    // terminal, which passes bytes on without line editing or echo. The loop makes 300 rounds of
    // 0.1 s, hence the 30 s.
    return "stty raw -echo; echo RE\"\"ADY; i=0; while [ ! -e go ] && [ $i -lt 300 ]; do sleep 0.1; "
           "i=$((i+1)); done; head -c " + std::to_string(size) + " | sha256sum\r";
}

std::string sha256_hex(const std::string& bytes) {
    gchar* digest = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()),
                                                bytes.size());
    // GLib hands over ownership of the digest, so it is copied into the string and then freed.
    std::string hex(digest);
    g_free(digest);
    return hex;
}

using Clock = std::chrono::steady_clock;

TEST_P(SessionCommands, InputToAProgramThatDoesNotReadWaitsWithoutBlockingCommands) {
    const std::string id = start(Json{{"shell", "/bin/sh"}, {"cwd", home_.path()}});
    ASSERT_TRUE(driver().write(id, "stty raw -echo; echo RE\"\"ADY; sleep 20\r").ok);
    ASSERT_TRUE(driver().wait_for_output(id, "READY"));

    // Far below the 20 s the program sleeps: the reply cannot have waited for it to read.
    const auto written = Clock::now();
    // A million bytes are far more than a terminal buffers, so most of them have to wait in the
    // core while the write returns.
    const CallResult paste = driver().write(id, std::string(1000000, 'p'));
    EXPECT_TRUE(paste.ok) << paste.error;
    EXPECT_TRUE(driver().write(id, "typed after the paste").ok);
    EXPECT_TRUE(driver().call("resize_session", Json{{"id", id}, {"cols", 100}, {"rows", 40}}).ok);
    EXPECT_LT(Clock::now() - written, std::chrono::seconds(5) * kSlowBuildFactor) << "a write waited for the program";

    const auto closing = Clock::now();
    EXPECT_TRUE(driver().call("close_session", Json{{"id", id}}).ok);
    // Close has to drop the input still queued, because the program will not read it while it
    // sleeps.
    EXPECT_LT(Clock::now() - closing, std::chrono::seconds(5) * kSlowBuildFactor) << "close waited for the queued input";
}

TEST_P(SessionCommands, WaitingInputIsBoundedAndReachesTheProgramInOrder) {
    const std::string id = start(Json{{"shell", "/bin/sh"}, {"cwd", home_.path()}});
    constexpr size_t kMiB = 1 << 20;
    std::vector<std::string> accepted;
    // Each block has its own letter, `a` to `h`, so a lost, repeated or swapped block changes the
    // checksum.
    for (int i = 0; i < 8; ++i) accepted.emplace_back(kMiB, static_cast<char>('a' + i));  // 8 MiB: fits
    accepted.emplace_back("tail");  // a small write still fits after the refusal
    size_t total = 0;
    for (const std::string& bytes : accepted) total += bytes.size();
    // The program must be told the exact total, 8 * 1048576 + 4 = 8388612 bytes, tail included.
    // `head` stops after that many, and with one byte fewer it would go on waiting and print no
    // checksum.
    ASSERT_TRUE(driver().write(id, read_later_command(total)).ok);
    ASSERT_TRUE(driver().wait_for_output(id, "READY"));

    const auto started = Clock::now();
    for (size_t i = 0; i < 8; ++i) {
        const CallResult reply = driver().write(id, accepted[i]);
        ASSERT_TRUE(reply.ok) << "MiB " << i << ": " << reply.error;
    }
    // The terminal itself holds far less than 1 MiB, so one more would pass 8 MiB waiting.
    const CallResult refused = driver().write(id, std::string(kMiB, 'R'));
    EXPECT_FALSE(refused.ok);
    // The number already waiting is left open, because it depends on how much the terminal has
    // taken by now.
    EXPECT_TRUE(std::regex_search(refused.error, std::regex("^input not sent: [0-9]+ bytes already wait for the "
                                                            "program to read them, and 1048576 more would pass the "
                                                            "limit of 8 MiB$")))
        << refused.error;
    // Four more bytes fit beside the 8 MiB accepted because the terminal has already taken some
    // out of the queue.
    EXPECT_TRUE(driver().write(id, accepted.back()).ok);
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(10) * kSlowBuildFactor) << "the writes waited for the program";

    std::string expected;
    for (const std::string& bytes : accepted) expected += bytes;
    // The file lets the program start reading. It appears only after the writes have been timed,
    // so none of them was helped by a reader.
    std::ofstream(home_.path() + "/go") << "";
    EXPECT_TRUE(driver().wait_for_output(id, sha256_hex(expected), std::chrono::seconds(60)))
        << "the program did not get exactly the accepted input in order; output ends with: "
        << driver().output_of(id).substr(driver().output_of(id).size() - 200);
}

// Closes `id` and returns how long the reply took.
Clock::duration timed_close(SessionDriver& driver, const std::string& id) {
    const auto closing = Clock::now();
    EXPECT_TRUE(driver.call("close_session", Json{{"id", id}}).ok);
    return Clock::now() - closing;
}

TEST_P(SessionCommands, CloseHangsUpSoTheShellEndsItsBackgroundJobs) {
    const std::string id = start(Json{{"shell", "/bin/bash"}});
    run_in_shell(id, "sleep 7777 & echo sh=$$ bg=$!");
    const pid_t shell = wait_for_number(id, "sh");
    const pid_t job = wait_for_number(id, "bg");
    ASSERT_GT(shell, 0) << driver().output_of(id);
    ASSERT_GT(job, 0) << driver().output_of(id);
    // Until the job runs its program it has the shell's signal handlers, which take a hang-up and
    // then lose it in the program's start.
    ASSERT_TRUE(eventually([&] { return process_name(job) == "sleep"; }));

    EXPECT_LT(timed_close(driver(), id), std::chrono::seconds(2) * kSlowBuildFactor);
    // Checked at once, without polling, because the reply itself promises this. The job ends
    // through the shell's hang-up, which may take a little longer, so it is polled for.
    EXPECT_TRUE(process_gone(shell)) << "the shell is ended and reaped before the reply";
    EXPECT_TRUE(eventually([&] { return process_ended(job); }, std::chrono::seconds(5)))
        << "the background job outlived its terminal";
    EXPECT_EQ(zombie_children(driver().core_pid()), 0u);
    ::kill(job, SIGKILL);
}

// The usual case: the user closes a window whose shell has long been waiting at its prompt.
TEST_P(SessionCommands, CloseOfAShellIdleAtItsPromptEndsItsBackgroundJobs) {
    const std::string id = start(Json{{"shell", "/bin/bash"}});
    run_in_shell(id, "sleep 7777 & echo bg=$!");
    const pid_t job = wait_for_number(id, "bg");
    ASSERT_GT(job, 0) << driver().output_of(id);
    // As in the test before, the job must be running its own program first, or it could lose the
    // hang-up.
    ASSERT_TRUE(eventually([&] { return process_name(job) == "sleep"; }));
    // Gives the shell time to settle into waiting for input, the state this test is about.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    EXPECT_LT(timed_close(driver(), id), std::chrono::seconds(2) * kSlowBuildFactor);
    EXPECT_TRUE(eventually([&] { return process_ended(job); }, std::chrono::seconds(5)))
        << "the background job of an idle shell outlived its terminal";
    EXPECT_TRUE(driver().exits_of(id).empty()) << "a closed shell is told as no exit of its own";
    ::kill(job, SIGKILL);
}

TEST_P(SessionCommands, CloseKillsAShellThatIgnoresTheHangUpAfterTheGrace) {
    const std::string id = start(Json{{"shell", "/bin/sh"}});
    // The shell becomes a program that ignores the hang-up and never reads its terminal.
    ASSERT_TRUE(driver().write(id, "trap '' HUP; echo sh=$$; exec sleep 7777\r").ok);
    const pid_t shell = wait_for_number(id, "sh");
    ASSERT_GT(shell, 0) << driver().output_of(id);
    // `exec` keeps the pid, and an ignored signal stays ignored across it. Once the name is
    // `sleep`, the process printed as `sh=` is the one that holds out against the hang-up.
    ASSERT_TRUE(eventually([&] { return process_name(shell) == "sleep"; }));

    const Clock::duration took = timed_close(driver(), id);
    // The lower bound shows that the shell was given time to leave by itself, the upper one that
    // close does not wait for it without end.
    EXPECT_GE(took, std::chrono::milliseconds(200)) << "killed before the grace was over";
    EXPECT_LT(took, std::chrono::seconds(2) * kSlowBuildFactor);
    EXPECT_TRUE(process_gone(shell)) << "killed and reaped before the reply";
    EXPECT_EQ(zombie_children(driver().core_pid()), 0u);
}

TEST_P(SessionCommands, EachSessionHoldsFewDescriptors) {
    const pid_t core = driver().core_pid();
    driver().call("close_session", Json{{"id", "warm-up"}});
    const size_t before = open_descriptors(core).size();
    constexpr size_t kSessions = 10;
    std::vector<std::string> ids;
    for (size_t i = 0; i < kSessions; ++i) ids.push_back(driver().create(Json{{"shell", "/bin/sh"}}));
    // The terminal, the output thread's own descriptor of it, its wake-up and the shell's pidfd.
    const size_t per_session = (open_descriptors(core).size() - before) / kSessions;
    // The division rounds down, so a few descriptors that belong to no single session do not
    // count: 43 more for 10 sessions still gives 4.
    EXPECT_LE(per_session, 4u) << open_descriptors(core).size() - before << " descriptors for " << kSessions
                               << " sessions";
    for (const std::string& id : ids) driver().call("close_session", Json{{"id", id}});
    // Polled, because a session's output thread can still hold its descriptors for a moment after
    // the close reply.
    EXPECT_TRUE(eventually([&] { return open_descriptors(core).size() == before; }));
}

// The generator gives each run a readable suffix, which GoogleTest requires to be unique and free
// of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Drivers, SessionCommands, ::testing::Values(DriverKind::InProcess, DriverKind::Headless),
                         [](const auto& info) { return info.param == DriverKind::InProcess ? "InProcess" : "Headless"; });

}  // namespace
}  // namespace orvane::testing
