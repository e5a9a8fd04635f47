#pragma once
// Pseudo-terminals and the programs started in them. The only code of the core that makes
// terminal or process system calls. Every descriptor it creates is close-on-exec.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/pty_input.h"
#include "platform/posix/result.h"
#include "platform/posix/unique_fd.h"

namespace orvane {

struct TerminalSize {
    uint16_t rows;
    uint16_t cols;
};

// One program to start in a terminal, with no arguments.
struct ProgramLaunch {
    std::string program;                           // a name without "/" is searched in PATH
    std::vector<std::string> environment;          // "NAME=value" entries, the whole environment
    std::optional<std::string> working_directory;  // not given: the caller's current directory
};

// Set once a program was hung up on: its end is then no exit of its own.
using HungUpFlag = std::shared_ptr<std::atomic<bool>>;

// A started program, held through a pidfd so that a recycled pid is never signalled or waited on.
class ChildProcess {
public:
    ChildProcess(pid_t pid, UniqueFd pidfd)
        : pid_(pid), pidfd_(std::make_shared<const UniqueFd>(std::move(pidfd))), hung_up_(std::make_shared<std::atomic<bool>>(false)) {}
    pid_t pid() const { return pid_; }
    // Hangs up on this process alone (not its group), as a terminal that goes away does: SIGHUP,
    // then SIGKILL if it has not exited within `grace`, then waits until it is reaped. A process
    // that was already reaped, or a refused signal, is not an error. `release` (e.g. closing the
    // terminal) runs once the process has exited or had half the grace to: a shell hung up while
    // idle passes the hang-up on to its jobs, while one that first sees its terminal end just exits.
    void hang_up_and_reap(std::chrono::milliseconds grace, const std::function<void()>& release = {});
    // The process handle, for whoever reaps it when it exits by itself.
    const SharedFd& handle() const { return pidfd_; }
    // Set before the hang-up's signal, so whoever sees the program end afterwards sees it too.
    const HungUpFlag& hung_up() const { return hung_up_; }

private:
    pid_t pid_;
    SharedFd pidfd_;
    HungUpFlag hung_up_;
};

// The output side of a terminal, for the one thread that reads it.
class PtyReader {
public:
    // `source` is read; `released` (an eventfd) wakes the reader for good once it is signalled;
    // `child` (a pidfd, may be null) is reaped here when the program exits by itself; `hung_up`
    // (may be null) tells that its end came from a hang-up.
    PtyReader(UniqueFd source, SharedFd released, SharedFd child, HungUpFlag hung_up = nullptr)
        : source_(std::move(source)), released_(std::move(released)), child_(std::move(child)), hung_up_(std::move(hung_up)) {}
    // Waits for output and reads up to buffer.size() bytes. Returns how many, or 0 once the output
    // has ended (end of file or any read error) or the terminal has been released. Output that is
    // still pending when the terminal is released is dropped.
    size_t read(std::span<char> buffer);
    // The program's exit status once the output has ended and the reader reaped it: its exit
    // code, or 128 + the signal that ended it. Nothing while it runs, when it was reaped
    // elsewhere, when it was hung up on, or when the terminal was released before its output ended.
    std::optional<int> exit_status() const {
        if (released_seen_ || (hung_up_ && hung_up_->load())) return std::nullopt;
        return exit_status_;
    }

private:
    // After the output ends, the child is still reaped unless the terminal is released first.
    void wait_for_child_or_release();
    void reap_child();

    UniqueFd source_;
    SharedFd released_;
    SharedFd child_;  // null once reaped
    HungUpFlag hung_up_;
    bool ended_ = false;
    bool released_seen_ = false;
    std::optional<int> exit_status_;
};

// The controlling side of a terminal. Dropping it signals its readers to stop.
class PtyMaster {
public:
    PtyMaster(SharedFd fd, SharedFd released) : fd_(std::move(fd)), released_(std::move(released)) {}
    PtyMaster(PtyMaster&&) = default;
    PtyMaster& operator=(PtyMaster&&) = delete;
    ~PtyMaster();

    // Sets rows and columns as given, pixel sizes 0; the system error text when refused.
    std::optional<std::string> resize(TerminalSize size);
    // The process group in the terminal's foreground (tcgetpgrp), or nothing when it has none,
    // as when its shell has exited.
    std::optional<pid_t> foreground_group() const;
    // The input stream; what the terminal does not take at once is left to `pump`.
    PtyWriter make_writer(PtyInputPump& pump) const;
    // The reader is the caller's own descriptor; `child` is reaped by it when it exits by itself.
    Result<PtyReader> make_reader(const ChildProcess& child) const;

private:
    SharedFd fd_;  // non-blocking: shared with the writer, which must never wait
    SharedFd released_;
};

// A freshly opened terminal: its controlling side and its child side.
struct OpenedPty {
    PtyMaster master;
    UniqueFd child_side;     // held only until the program has started
    std::string child_path;  // the child side's device path
};

// Opens a terminal of `size` (pixel sizes 0).
Result<OpenedPty> open_pty(TerminalSize size);

// Starts `launch` in a new session whose controlling terminal is the child side of `pty`, with
// standard input, output and error on it, all signals default and unblocked, and the descriptor
// limit the application started with (descriptor_limit_for_programs). A program that cannot be
// started (missing, not executable, empty name) fails here with the system error text.
Result<ChildProcess> start_in_terminal(const OpenedPty& pty, const ProgramLaunch& launch);

}  // namespace orvane
