// The pseudo-terminal layer on its own: what a started program gets, and reaping.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>

#include "platform/posix/pty.h"
#include "process_probe.h"

namespace orvane {
namespace {

using testing::eventually;

// Handed to each hang_up_and_reap call. The case whose program ignores the hang-up sits it out in
// full, so it also serves as that test's lower time bound.
constexpr std::chrono::milliseconds kGrace{200};

// Reads the whole file as raw bytes, so the NULs that separate entries in cmdline and environ
// survive. When the process is gone the stream does not open and the result is empty, which makes
// the polling helpers below simply try again.
std::string read_proc(pid_t pid, const char* file) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives the text after "Field:" and its padding, or an empty string when no line has that field or
// the process is gone.
std::string status_field(pid_t pid, const std::string& field) {
    std::istringstream status(read_proc(pid, "status"));
    for (std::string line; std::getline(status, line);) {
        // The colon is part of the match, so a field whose name merely begins the same is not
        // taken. For "SigBlk:\t0000000000000000" the search starts at index 7, the tab, and the
        // value at index 8.
        if (line.starts_with(field + ":")) return line.substr(line.find_first_not_of(" \t", field.size() + 1));
    }
    return {};
}

// Waits until `pid` has exec'd `program` (the spawn returns before the exec may be visible in /proc).
bool runs(pid_t pid, const std::string& program) {
    // Each argument in cmdline ends with a NUL, so "cat" must read as exactly four bytes. A
    // further argument would make it longer and never match; until the exec the file still shows
    // the command line of the test program.
    return eventually([&] { return read_proc(pid, "cmdline") == program + std::string(1, '\0'); });
}

// Waits until `pid` is blocked reading its standard input: past the exec, the dynamic loader
// has finished too, so the descriptors it opens for the libraries are closed again.
bool reads_its_input(pid_t pid) {
    // The file gives the system call number and then its arguments in hex: on x86-64, 0 is read
    // and 0x0 is descriptor 0. A process that is not blocked shows "running" instead.
    return eventually([&] { return read_proc(pid, "syscall").starts_with("0 0x0 "); });
}

TerminalSize window_size(int fd) {
    // Zeroed first, so a failing ioctl yields a 0 by 0 size rather than leftover stack bytes.
    winsize ws{};
    ::ioctl(fd, TIOCGWINSZ, &ws);
    return {ws.ws_row, ws.ws_col};
}

TEST(Pty, OpensWithTheGivenSizeAndResizesAsGiven) {
    auto pty = open_pty({30, 120});
    ASSERT_TRUE(pty) << pty.error();
    EXPECT_EQ(window_size(pty->child_side.get()).rows, 30);
    EXPECT_EQ(window_size(pty->child_side.get()).cols, 120);
    // A zero column count and the largest values a winsize field can hold must arrive unchanged,
    // neither refused nor clamped.
    for (const TerminalSize size : {TerminalSize{33, 77}, TerminalSize{10, 0}, TerminalSize{65535, 65535}}) {
        EXPECT_FALSE(pty->master.resize(size));
        EXPECT_EQ(window_size(pty->child_side.get()).rows, size.rows);
        EXPECT_EQ(window_size(pty->child_side.get()).cols, size.cols);
    }
}

TEST(Pty, StartedProgramGetsItsOwnSessionTerminalEnvironmentAndNothingElse) {
    testing::TempDir dir;
    // Blocked and ignored signals in the parent must not reach the program.
    sigset_t blocked, previous_mask;
    sigemptyset(&blocked);
    // The mask and the ignored dispositions are inherited separately across exec, so one signal is
    // blocked and another ignored to cover both.
    sigaddset(&blocked, SIGUSR1);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &previous_mask), 0);
    const auto previous_int = ::signal(SIGINT, SIG_IGN);

    auto pty = open_pty({24, 80});
    ASSERT_TRUE(pty) << pty.error();
    auto child = start_in_terminal(*pty, ProgramLaunch{"cat", {"ONLY=this", "PATH=/bin"}, dir.path()});
    ::signal(SIGINT, previous_int);
    ::pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
    // Checked only after the parent's signal state is back, so a failed start does not leave
    // SIGINT ignored or SIGUSR1 blocked for later tests.
    ASSERT_TRUE(child) << child.error();
    pty->child_side.reset();
    const pid_t pid = child->pid();
    ASSERT_TRUE(runs(pid, "cat")) << "found in PATH, started with no arguments";
    // Must come before the descriptor listing below: during loading, a library's descriptor could
    // show up beside 0, 1 and 2.
    ASSERT_TRUE(reads_its_input(pid)) << read_proc(pid, "syscall");

    // The explicit length keeps the embedded NULs: two entries of 9 characters plus a NUL each
    // make 20 bytes. Equality also proves that nothing of the test's own environment was added.
    EXPECT_EQ(read_proc(pid, "environ"), std::string("ONLY=this\0PATH=/bin\0", 20));
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/cwd"), std::filesystem::path(dir.path()));
    EXPECT_EQ(testing::entries_of("/proc/" + std::to_string(pid) + "/fd"), (std::set<std::string>{"0", "1", "2"}))
        << "no descriptor of the core leaks into the program";
    EXPECT_EQ(status_field(pid, "SigBlk"), "0000000000000000");
    // glibc's spawn leaves its two internal signals (32 and 33) ignored; every other one is default.
    const uint64_t ignored = std::stoull(status_field(pid, "SigIgn"), nullptr, 16) & ~0x180000000ull;
    // Signal n is bit n - 1, so 32 and 33 are 0x80000000 + 0x100000000 = 0x180000000, the mask
    // removed above. An inherited SIGINT would remain as 0x2.
    EXPECT_EQ(ignored, 0u) << status_field(pid, "SigIgn");
    // Fields after the command name: state ppid pgrp session tty_nr.
    std::istringstream stat(read_proc(pid, "stat").substr(read_proc(pid, "stat").rfind(')') + 2));
    char state;
    pid_t parent, group, session;
    int tty;
    // The text starts two characters after the last ')', past the bracket and a space, at the
    // state letter. Parent and group are read only to reach the session and the terminal.
    stat >> state >> parent >> group >> session >> tty;
    EXPECT_EQ(session, pid) << "a session leader";
    EXPECT_NE(tty, 0) << "with the terminal as its controlling terminal";

    child->hang_up_and_reap(kGrace);
    // No polling here: the process must be reaped by the time hang_up_and_reap returns.
    EXPECT_TRUE(testing::process_gone(pid)) << "ended and reaped at once";
    child->hang_up_and_reap(kGrace);  // again: already reaped, not an error
}

TEST(Pty, ProgramsThatCannotStartFailWithTheSystemErrorText) {
    testing::TempDir dir;
    const std::string not_executable = dir.path() + "/data";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // start is tried. A file created this way has no execute permission.
    std::ofstream(not_executable) << "not a program";
    auto pty = open_pty({24, 80});
    ASSERT_TRUE(pty) << pty.error();
    struct Case {
        std::string program;
        const char* message;
    } cases[] = {{"", "No such file or directory (os error 2)"},
                 {"no-such-program-anywhere", "No such file or directory (os error 2)"},
                 {not_executable, "Permission denied (os error 13)"},
                 {dir.path(), "Permission denied (os error 13)"}};
    for (const Case& c : cases) {
        auto child = start_in_terminal(*pty, ProgramLaunch{c.program, {}, std::nullopt});
        EXPECT_FALSE(child) << c.program;
        EXPECT_EQ(child.error(), c.message) << c.program;
    }
    // Zombies count as children too, so this fails both for a process still running and for one
    // that was never reaped.
    EXPECT_TRUE(testing::children_of(::getpid()).empty());
}

// A terminal whose program side is raw and read by nobody until the test reads it.
struct RawTerminal {
    OpenedPty pty;
    static std::optional<RawTerminal> open() {
        auto opened = open_pty({24, 80});
        if (!opened) return std::nullopt;
        // In its default mode a terminal hands over input only by whole lines, and the patterns
        // written below contain no line break. Raw mode passes each byte on as it is and echoes
        // nothing.
        termios raw{};
        ::tcgetattr(opened->child_side.get(), &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(opened->child_side.get(), TCSANOW, &raw);
        return RawTerminal{std::move(*opened)};
    }
    // Reads from the program side until `size` bytes have come or nothing more comes in `quiet`.
    std::string read_program_side(size_t size, std::chrono::milliseconds quiet = std::chrono::seconds(10)) {
        std::string got;
        char buffer[4096];
        // The size is checked only before a read, so up to 4095 bytes more than asked for can be
        // returned.
        while (got.size() < size) {
            pollfd ready{pty.child_side.get(), POLLIN, 0};
            // The quiet time starts anew for each chunk, so it limits a silence and not the whole
            // call. A timeout gives 0 and an error -1; both end the loop with what has come so
            // far.
            if (::poll(&ready, 1, static_cast<int>(quiet.count())) <= 0) break;
            const ssize_t n = ::read(pty.child_side.get(), buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }
};

// Cycles through 26 letters from `first`, so lost or swapped pieces usually break the sequence.
// With 300000 bytes from 'a', index 26 is 'a' again and the last byte, 299999 % 26 = 11, is 'l'.
std::string pattern(size_t size, char first) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(first + i % 26);
    return bytes;
}

TEST(PtyInput, WritesNeverWaitAndReachTheProgramInOrderOnceItReads) {
    auto terminal = RawTerminal::open();
    ASSERT_TRUE(terminal);
    // Declared before the writer and therefore destroyed after it.
    PtyInputPump pump;
    PtyWriter writer = terminal->pty.master.make_writer(pump);

    // Each is more than the terminal holds while nobody reads, so most of it waits.
    const std::string writes[] = {pattern(300000, 'a'), "x", pattern(300000, 'A'), ""};
    std::string expected;
    for (const std::string& bytes : writes) {
        // Runs on another thread so that the deadline can be watched from here while the write is
        // under way.
        auto written = std::async(std::launch::async, [&] { return writer.write(bytes); });
        ASSERT_EQ(written.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the write waited";
        EXPECT_FALSE(written.get());
        expected += bytes;
    }
    EXPECT_GT(writer.waiting(), 0u);
    // The four writes add up to 300000 + 1 + 300000 + 0 = 600001 bytes; some of them must already
    // be in the terminal.
    EXPECT_LT(writer.waiting(), expected.size()) << "the terminal takes what it can at once";
    EXPECT_EQ(terminal->read_program_side(expected.size()), expected) << "the pump wrote the rest in order";
    EXPECT_TRUE(eventually([&] { return writer.waiting() == 0; }));
}

TEST(PtyInput, ClosingDropsWaitingInputAndTheWriterThreadEnds) {
    // Taken before the pump exists. The counts below cover the whole test process, so they mean
    // something only relative to this one.
    const size_t threads = testing::thread_count(::getpid());
    auto terminal = RawTerminal::open();
    ASSERT_TRUE(terminal);
    PtyInputPump pump;
    {
        PtyWriter writer = terminal->pty.master.make_writer(pump);
        EXPECT_FALSE(writer.write(pattern(1 << 20, 'a')));
        EXPECT_GT(writer.waiting(), 0u);
        EXPECT_EQ(testing::thread_count(::getpid()), threads + 1) << "one thread writes what waits";
    }
    // The writer is gone but the pump still lives, so the thread must end without the pump being
    // destroyed. Polled, since a thread leaves /proc a moment later.
    EXPECT_TRUE(eventually([&] { return testing::thread_count(::getpid()) == threads; }))
        << "the writer thread runs only while input waits";
    // Asks for the full 1048576 bytes, so with input dropped the read ends by the half second of
    // silence.
    const std::string taken = terminal->read_program_side(1 << 20, std::chrono::milliseconds(500));
    EXPECT_LT(taken.size(), size_t{1} << 20) << "input that waited when the writer closed was dropped";
}

TEST(PtyInput, InputForATerminalNobodyCanReadFailsInsteadOfWaitingForever) {
    const size_t threads = testing::thread_count(::getpid());
    auto terminal = RawTerminal::open();
    ASSERT_TRUE(terminal);
    PtyInputPump pump;
    PtyWriter writer = terminal->pty.master.make_writer(pump);
    terminal->pty.child_side.reset();  // nobody holds the program side: the terminal is hung up
    EXPECT_FALSE(writer.write(pattern(1 << 20, 'a'))) << "accepted, as the terminal cannot tell yet";
    // Each poll is another write of "x"; the early ones may still be accepted, until the failure
    // has been noticed.
    EXPECT_TRUE(eventually([&] { return writer.write("x") == "Input/output error (os error 5)"; }))
        << "later input is refused";
    EXPECT_EQ(writer.waiting(), 0u) << "what waited was dropped";
    EXPECT_TRUE(eventually([&] { return testing::thread_count(::getpid()) == threads; }))
        << "the writer thread kept watching a hung-up terminal";
}

TEST(Pty, HangUpEndsTheProgramAndKillsOneThatIgnoresIt) {
    testing::TempDir dir;
    const std::string ignores = dir.path() + "/ignores-hangup";
    // An ignored signal stays ignored across exec, so sleep inherits the shell's trap, under the
    // same process id.
    std::ofstream(ignores) << "#!/bin/sh\ntrap '' HUP\nexec sleep 1000\n";
    std::filesystem::permissions(ignores, std::filesystem::perms::owner_all);
    struct Case {
        const char* name;
        std::string program;
        const char* runs_as;
        bool waits_out_the_grace;
    } cases[] = {{"ends at the hang-up", "cat", "cat", false}, {"ignores the hang-up", ignores, "sleep", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto pty = open_pty({24, 80});
        ASSERT_TRUE(pty) << pty.error();
        auto child = start_in_terminal(*pty, ProgramLaunch{c.program, {"PATH=/bin:/usr/bin"}, std::nullopt});
        ASSERT_TRUE(child) << child.error();
        const pid_t pid = child->pid();
        // Hanging up before the script has set its trap would end it at once, so the test waits
        // until the name has changed to the final program's.
        ASSERT_TRUE(eventually([&] { return read_proc(pid, "comm") == std::string(c.runs_as) + "\n"; }));
        const auto started = std::chrono::steady_clock::now();
        child->hang_up_and_reap(kGrace);
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_TRUE(testing::process_gone(pid)) << "ended and reaped";
        if (c.waits_out_the_grace) {
            EXPECT_GE(took, kGrace) << "killed only after the grace";
        }
    }
}

TEST(Pty, ReaderReapsAProgramThatExitsByItselfAndThenEnds) {
    auto pty = open_pty({24, 80});
    ASSERT_TRUE(pty) << pty.error();
    auto child = start_in_terminal(*pty, ProgramLaunch{"/bin/echo", {}, std::nullopt});
    ASSERT_TRUE(child) << child.error();
    // While this copy is open the terminal still has a user on its program side, and the reader
    // would not see the output end after echo exits.
    pty->child_side.reset();
    auto reader = pty->master.make_reader(*child);
    ASSERT_TRUE(reader) << reader.error();
    const pid_t pid = child->pid();

    auto drained = std::async(std::launch::async, [&] {
        char buffer[8192];
        size_t total = 0;
        while (const size_t n = reader->read(buffer)) total += n;
        return total;
    });
    ASSERT_EQ(drained.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(drained.get(), 2u) << "echo's line break, as CR LF";
    // Checked without polling: the reader must have reaped the program before its read returned 0.
    EXPECT_TRUE(testing::process_gone(pid)) << "no zombie";
    EXPECT_EQ(reader->exit_status(), 0);
    child->hang_up_and_reap(kGrace);  // the session's close after the reader reaped: nothing happens
}

TEST(Pty, DroppingTheMasterWakesABlockedReader) {
    std::optional<OpenedPty> pty;
    {
        auto opened = open_pty({24, 80});
        ASSERT_TRUE(opened) << opened.error();
        // Moved into the outer optional, so the block's own result is gone and `pty` is the one
        // owner of the master dropped below.
        pty.emplace(std::move(*opened));
    }
    auto child = start_in_terminal(*pty, ProgramLaunch{"cat", {"PATH=/bin:/usr/bin"}, std::nullopt});
    ASSERT_TRUE(child) << child.error();
    auto reader = pty->master.make_reader(*child);
    ASSERT_TRUE(reader) << reader.error();
    // The child side stays open here, as a background job of the shell would hold it.
    auto ended = std::async(std::launch::async, [&] {
        char buffer[8192];
        while (reader->read(buffer) > 0) {
        }
    });
    EXPECT_EQ(ended.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout) << "silent, so blocked";
    {
        // The move takes the master out of `pty`, and the end of this block destroys it while the
        // other thread is still inside read.
        PtyMaster dropped = std::move(pty->master);
    }
    EXPECT_EQ(ended.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the reader kept waiting";
    child->hang_up_and_reap(kGrace);
    EXPECT_EQ(reader->exit_status(), std::nullopt) << "a released terminal was closed on purpose";
}

TEST(Pty, ReaderTellsNoExitStatusForAProgramHungUpOn) {
    auto pty = open_pty({24, 80});
    ASSERT_TRUE(pty) << pty.error();
    auto child = start_in_terminal(*pty, ProgramLaunch{"cat", {"PATH=/bin:/usr/bin"}, std::nullopt});
    ASSERT_TRUE(child) << child.error();
    pty->child_side.reset();
    auto reader = pty->master.make_reader(*child);
    ASSERT_TRUE(reader) << reader.error();
    auto ended = std::async(std::launch::async, [&] {
        char buffer[8192];
        while (reader->read(buffer) > 0) {
        }
    });
    // Released only after the reader has seen the output end and reaped cat itself.
    child->hang_up_and_reap(kGrace, [&] { EXPECT_EQ(ended.wait_for(std::chrono::seconds(10)), std::future_status::ready); });
    // By the rule for signals a program ended by SIGHUP would count as 128 + 1 = 129; a hang-up
    // from this side must not be told as such an exit.
    EXPECT_EQ(reader->exit_status(), std::nullopt) << "ended by the hang-up, not by itself";
}

TEST(Pty, ReaderKeepsTheExitStatusOfAProgramThatEndsByItself) {
    testing::TempDir dir;
    struct Case {
        const char* name;
        const char* script;
        // A signal death is told the way shells do, as 128 plus the number: SIGKILL is 9, so 137.
        int status;
    } cases[] = {{"exits with a code", "exit 7", 7},
                 {"exits cleanly", "exit 0", 0},
                 {"killed by a signal", "kill -KILL $$", 128 + SIGKILL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string program = dir.path() + "/ends";
        // Each case writes a new file at the same path; on the first round there is nothing to
        // remove, which is not an error.
        std::filesystem::remove(program);
        std::ofstream(program) << "#!/bin/sh\n" << c.script << "\n";
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        auto pty = open_pty({24, 80});
        ASSERT_TRUE(pty) << pty.error();
        auto child = start_in_terminal(*pty, ProgramLaunch{program, {"PATH=/bin:/usr/bin"}, std::nullopt});
        ASSERT_TRUE(child) << child.error();
        pty->child_side.reset();
        auto reader = pty->master.make_reader(*child);
        ASSERT_TRUE(reader) << reader.error();
        // The short script may have finished already, so this holds only if the status comes from
        // reading to the end and not from the exit alone.
        EXPECT_EQ(reader->exit_status(), std::nullopt) << "nothing while it runs";
        auto ended = std::async(std::launch::async, [&] {
            char buffer[8192];
            while (reader->read(buffer) > 0) {
            }
        });
        ASSERT_EQ(ended.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        // Read only after the loop has seen the end of the output, the point at which the status
        // must be known.
        EXPECT_EQ(reader->exit_status(), c.status);
    }
}

}  // namespace
}  // namespace orvane
