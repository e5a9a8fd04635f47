// The pseudo-terminal layer on its own: what a started program gets, and reaping.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>

#include "platform/pty.h"
#include "process_probe.h"

namespace orvane {
namespace {

using testing::eventually;

std::string read_proc(pid_t pid, const char* file) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string status_field(pid_t pid, const std::string& field) {
    std::istringstream status(read_proc(pid, "status"));
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field + ":")) return line.substr(line.find_first_not_of(" \t", field.size() + 1));
    }
    return {};
}

// Waits until `pid` has exec'd `program` (the spawn returns before the exec may be visible in /proc).
bool runs(pid_t pid, const std::string& program) {
    return eventually([&] { return read_proc(pid, "cmdline") == program + std::string(1, '\0'); });
}

TerminalSize window_size(int fd) {
    winsize ws{};
    ::ioctl(fd, TIOCGWINSZ, &ws);
    return {ws.ws_row, ws.ws_col};
}

TEST(Pty, OpensWithTheGivenSizeAndResizesAsGiven) {
    auto pty = open_pty({30, 120});
    ASSERT_TRUE(pty) << pty.error();
    EXPECT_EQ(window_size(pty->child_side.get()).rows, 30);
    EXPECT_EQ(window_size(pty->child_side.get()).cols, 120);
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
    sigaddset(&blocked, SIGUSR1);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &previous_mask), 0);
    const auto previous_int = ::signal(SIGINT, SIG_IGN);

    auto pty = open_pty({24, 80});
    ASSERT_TRUE(pty) << pty.error();
    auto child = start_in_terminal(*pty, ProgramLaunch{"cat", {"ONLY=this", "PATH=/bin"}, dir.path()});
    ::signal(SIGINT, previous_int);
    ::pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
    ASSERT_TRUE(child) << child.error();
    pty->child_side.reset();
    const pid_t pid = child->pid();
    ASSERT_TRUE(runs(pid, "cat")) << "found in PATH, started with no arguments";

    EXPECT_EQ(read_proc(pid, "environ"), std::string("ONLY=this\0PATH=/bin\0", 20));
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/cwd"), std::filesystem::path(dir.path()));
    EXPECT_EQ(testing::entries_of("/proc/" + std::to_string(pid) + "/fd"), (std::set<std::string>{"0", "1", "2"}))
        << "no descriptor of the core leaks into the program";
    EXPECT_EQ(status_field(pid, "SigBlk"), "0000000000000000");
    // glibc's spawn leaves its two internal signals (32 and 33) ignored; every other one is default.
    const uint64_t ignored = std::stoull(status_field(pid, "SigIgn"), nullptr, 16) & ~0x180000000ull;
    EXPECT_EQ(ignored, 0u) << status_field(pid, "SigIgn");
    // Fields after the command name: state ppid pgrp session tty_nr.
    std::istringstream stat(read_proc(pid, "stat").substr(read_proc(pid, "stat").rfind(')') + 2));
    char state;
    pid_t parent, group, session;
    int tty;
    stat >> state >> parent >> group >> session >> tty;
    EXPECT_EQ(session, pid) << "a session leader";
    EXPECT_NE(tty, 0) << "with the terminal as its controlling terminal";

    child->kill_and_reap();
    EXPECT_TRUE(testing::process_gone(pid)) << "killed and reaped at once";
    child->kill_and_reap();  // again: already reaped, not an error
}

TEST(Pty, ProgramsThatCannotStartFailWithTheSystemErrorText) {
    testing::TempDir dir;
    const std::string not_executable = dir.path() + "/data";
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
    EXPECT_TRUE(testing::children_of(::getpid()).empty());
}

TEST(Pty, WriterDeliversEveryByteToTheProgramSide) {
    auto pty = open_pty({24, 80});
    ASSERT_TRUE(pty) << pty.error();
    termios raw{};
    ::tcgetattr(pty->child_side.get(), &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(pty->child_side.get(), TCSANOW, &raw);
    auto writer = pty->master.make_writer();
    ASSERT_TRUE(writer) << writer.error();

    // More than the terminal buffers at once, so the write is partial and must go on.
    std::string sent(200000, '\0');
    for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>('a' + i % 26);
    auto received = std::async(std::launch::async, [&] {
        std::string got;
        char buffer[4096];
        while (got.size() < sent.size()) {
            const ssize_t n = ::read(pty->child_side.get(), buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    });
    EXPECT_FALSE(writer->write_all(sent));
    EXPECT_TRUE(writer->write_all("").has_value() == false);
    ASSERT_EQ(received.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(received.get(), sent);
}

TEST(Pty, ReaderReapsAProgramThatExitsByItselfAndThenEnds) {
    auto pty = open_pty({24, 80});
    ASSERT_TRUE(pty) << pty.error();
    auto child = start_in_terminal(*pty, ProgramLaunch{"/bin/echo", {}, std::nullopt});
    ASSERT_TRUE(child) << child.error();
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
    EXPECT_TRUE(testing::process_gone(pid)) << "no zombie";
    child->kill_and_reap();  // the session's close after the reader reaped: nothing happens
}

TEST(Pty, DroppingTheMasterWakesABlockedReader) {
    std::optional<OpenedPty> pty;
    {
        auto opened = open_pty({24, 80});
        ASSERT_TRUE(opened) << opened.error();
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
        PtyMaster dropped = std::move(pty->master);
    }
    EXPECT_EQ(ended.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the reader kept waiting";
    child->kill_and_reap();
}

}  // namespace
}  // namespace orvane
