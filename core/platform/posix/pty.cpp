#include "platform/posix/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix/descriptor_limit.h"
#include "platform/posix/system_error.h"

namespace orvane {
namespace {

// Raw system calls: this glibc's <sys/pidfd.h> declares its wrappers without C linkage.
int open_pidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
int send_signal(int pidfd, int signal) {
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

// A close-on-exec copy of `fd` numbered `lowest` or above.
Result<UniqueFd> duplicate_above(int fd, int lowest) {
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, lowest);
    if (copy < 0) return Result<UniqueFd>::fail(system_error_text(errno));
    return Result<UniqueFd>::ok(UniqueFd(copy));
}

std::optional<std::string> set_size(int fd, TerminalSize size) {
    winsize ws{};
    ws.ws_row = size.rows;
    ws.ws_col = size.cols;
    if (::ioctl(fd, TIOCSWINSZ, &ws) < 0) return system_error_text(errno);
    return std::nullopt;
}

// What the child needs between vfork and exec, prepared before the vfork: the child may only make
// async-signal-safe calls, since other threads may hold locks (the allocator's), and it shares
// the application's memory until exec, so it writes nothing but its own stack.
struct ChildStart {
    const char* terminal;
    const char* working_directory;  // null: the caller's
    char* const* argv;
    char* const* envp;
    std::optional<rlimit> descriptor_limit;
    int error_pipe;  // close-on-exec; the errno of a failed step is written to it
};

[[noreturn]] void fail_child(int error_pipe, int err) {
    [[maybe_unused]] const ssize_t n = ::write(error_pipe, &err, sizeof err);
    ::_exit(127);
}

// The child: a new session whose controlling terminal is the terminal, opened as fd 0 (a session
// leader without one acquires the first terminal it opens) and copied to 1 and 2; no other
// descriptor; the working directory; the descriptor limit the application started with; every
// signal default and unblocked, since ignored signals and the mask survive exec (all but glibc's
// two internal signals, which it keeps to itself; no program uses them). Then the program.
[[noreturn]] void run_child(const ChildStart& start) {
    const int pipe_fd = start.error_pipe;
    if (::setsid() < 0) fail_child(pipe_fd, errno);
    const int terminal = ::open(start.terminal, O_RDWR);
    if (terminal < 0) fail_child(pipe_fd, errno);
    if (terminal != 0) {
        if (::dup2(terminal, 0) < 0) fail_child(pipe_fd, errno);
        ::close(terminal);
    }
    if (::dup2(0, 1) < 0 || ::dup2(0, 2) < 0) fail_child(pipe_fd, errno);
    // Descriptors the application itself inherited without close-on-exec stay out of the shell too.
    if (pipe_fd > 3) ::close_range(3, static_cast<unsigned>(pipe_fd) - 1, 0);
    ::close_range(static_cast<unsigned>(pipe_fd) + 1, ~0U, 0);
    if (start.working_directory != nullptr && ::chdir(start.working_directory) < 0) fail_child(pipe_fd, errno);
    if (start.descriptor_limit && ::setrlimit(RLIMIT_NOFILE, &*start.descriptor_limit) < 0) fail_child(pipe_fd, errno);
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    for (int number = 1; number < NSIG; ++number) ::sigaction(number, &default_action, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execvpe(start.argv[0], start.argv, start.envp);
    fail_child(pipe_fd, errno);
}

}  // namespace

// ---- ChildProcess

namespace {

// Waits up to `grace` for the process behind `pidfd` to exit (or to be gone already).
bool exits_within(int pidfd, std::chrono::milliseconds grace) {
    const auto deadline = std::chrono::steady_clock::now() + grace;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd watched{pidfd, POLLIN, 0};
        const int rc = ::poll(&watched, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
        if (rc > 0) return true;
        if (rc == 0 || errno != EINTR) return false;
    }
}

}  // namespace

void ChildProcess::hang_up_and_reap(std::chrono::milliseconds grace, const std::function<void()>& release) {
    if (hung_up_) hung_up_->store(true);
    if (!pidfd_ || !pidfd_->valid()) {
        if (release) release();
        return;
    }
    const int fd = pidfd_->get();
    // ESRCH: reaped already, by the output thread when it exited by itself. Any other refusal
    // means the process may live on, so the wait below must not block.
    bool ends = send_signal(fd, SIGHUP) == 0 || errno == ESRCH;
    const auto first_half = grace / 2;
    const bool exited = ends && exits_within(fd, first_half);
    // A shell busy with a foreground program defers the hang-up; the terminal's end then stops
    // that program, and the shell acts on the signal it holds.
    if (release) release();
    if (!exited && (!ends || !exits_within(fd, grace - first_half))) {
        ends = send_signal(fd, SIGKILL) == 0 || errno == ESRCH;
    }
    siginfo_t info{};
    const int options = ends ? WEXITED : WEXITED | WNOHANG;
    while (::waitid(P_PIDFD, static_cast<id_t>(fd), &info, options) < 0 && errno == EINTR) {
    }
}

// ---- PtyReader

size_t PtyReader::read(std::span<char> buffer) {
    if (ended_) return 0;
    for (;;) {
        pollfd watched[3] = {
            {released_->get(), POLLIN, 0},
            {source_.get(), POLLIN, 0},
            {child_ ? child_->get() : -1, POLLIN, 0},  // a negative fd is skipped by poll
        };
        if (::poll(watched, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (watched[0].revents != 0) {  // released: stop at once, even with output pending
            released_seen_ = true;
            break;
        }
        if (watched[2].revents != 0) reap_child();
        if (watched[1].revents != 0) {
            const ssize_t n = ::read(source_.get(), buffer.data(), buffer.size());
            if (n > 0) return static_cast<size_t>(n);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;  // the descriptor is non-blocking
            wait_for_child_or_release();  // end of file, EIO after hang-up, or any other error
            break;
        }
    }
    ended_ = true;
    return 0;
}

void PtyReader::wait_for_child_or_release() {
    while (child_) {
        pollfd watched[2] = {{released_->get(), POLLIN, 0}, {child_->get(), POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (watched[0].revents != 0) {  // whoever released the terminal reaps the child
            released_seen_ = true;
            return;
        }
        if (watched[1].revents != 0) reap_child();
    }
}

void PtyReader::reap_child() {
    siginfo_t info{};
    int rc;
    while ((rc = ::waitid(P_PIDFD, static_cast<id_t>(child_->get()), &info, WEXITED | WNOHANG)) < 0 &&
           errno == EINTR) {
    }
    // Reaped (or reaped elsewhere): stop watching. WNOHANG with nothing to reap leaves si_pid 0.
    if (rc < 0 || info.si_pid != 0) child_.reset();
    if (rc == 0 && info.si_pid != 0) {
        exit_status_ = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
    }
}

// ---- PtyMaster

PtyMaster::~PtyMaster() {
    if (released_ && released_->valid()) {
        const uint64_t one = 1;
        // An eventfd write of 1 cannot block or fail short of counter overflow.
        [[maybe_unused]] const ssize_t n = ::write(released_->get(), &one, sizeof one);
    }
}

std::optional<std::string> PtyMaster::resize(TerminalSize size) { return set_size(fd_->get(), size); }

std::optional<pid_t> PtyMaster::foreground_group() const {
    const pid_t group = ::tcgetpgrp(fd_->get());
    if (group <= 0) return std::nullopt;
    return group;
}

PtyWriter PtyMaster::make_writer(PtyInputPump& pump) const { return PtyWriter(std::make_shared<PtyInput>(fd_), pump); }

Result<PtyReader> PtyMaster::make_reader(const ChildProcess& child) const {
    auto source = duplicate_above(fd_->get(), 0);
    if (!source) return Result<PtyReader>::fail(source.error());
    return Result<PtyReader>::ok(PtyReader(std::move(*source), released_, child.handle(), child.hung_up()));
}

// ---- opening and starting

Result<OpenedPty> open_pty(TerminalSize size) {
    using R = Result<OpenedPty>;
    // Non-blocking, so that input is never waited for; the reader polls before it reads.
    UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (!master.valid()) return R::fail(system_error_text(errno));
    if (::grantpt(master.get()) < 0 || ::unlockpt(master.get()) < 0) return R::fail(system_error_text(errno));
    char path[128];
    if (int rc = ::ptsname_r(master.get(), path, sizeof path)) return R::fail(system_error_text(rc));
    UniqueFd child_side(::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!child_side.valid()) return R::fail(system_error_text(errno));
    if (auto refused = set_size(master.get(), size)) return R::fail(*refused);
    UniqueFd released(::eventfd(0, EFD_CLOEXEC));
    if (!released.valid()) return R::fail(system_error_text(errno));
    return R::ok(OpenedPty{PtyMaster(std::make_shared<const UniqueFd>(std::move(master)),
                                      std::make_shared<const UniqueFd>(std::move(released))),
                            std::move(child_side), path});
}

Result<ChildProcess> start_in_terminal(const OpenedPty& pty, const ProgramLaunch& launch) {
    using R = Result<ChildProcess>;
    std::vector<char*> argv{const_cast<char*>(launch.program.c_str()), nullptr};
    std::vector<char*> envp;
    envp.reserve(launch.environment.size() + 1);
    for (const std::string& entry : launch.environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    // A failed step or exec in the child comes back through this pipe, so a program that did not
    // start is known here, before anything is registered. Its write end is kept above the
    // standard descriptors, which the child replaces.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) < 0) return R::fail(system_error_text(errno));
    const UniqueFd error_reader(ends[0]);
    UniqueFd error_writer(ends[1]);
    if (error_writer.get() < 3) {
        auto moved = duplicate_above(error_writer.get(), 3);
        if (!moved) return R::fail(moved.error());
        error_writer = std::move(*moved);
    }
    const ChildStart start{pty.child_path.c_str(),
                           launch.working_directory ? launch.working_directory->c_str() : nullptr,
                           argv.data(),
                           envp.data(),
                           descriptor_limit_for_programs(),
                           error_writer.get()};

    // Signals stay blocked until the child has made every handler default: a handler of the
    // application must never run in the child's copy of it.
    sigset_t all, previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    // vfork: a fork copies the application's page tables (a big web view's), 40 ms and more per
    // shell on a busy machine; the vforked child borrows them and this thread waits for its exec.
    const pid_t pid = ::vfork();
    if (pid == 0) run_child(start);
    const int fork_error = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    error_writer.reset();
    if (pid < 0) return R::fail(system_error_text(fork_error));

    int child_error = 0;
    ssize_t n;
    while ((n = ::read(error_reader.get(), &child_error, sizeof child_error)) < 0 && errno == EINTR) {
    }
    if (n == sizeof child_error) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return R::fail(system_error_text(child_error));
    }
    // The child is ours and unreaped, so its pid cannot have been recycled yet.
    UniqueFd pidfd(open_pidfd(pid));
    if (!pidfd.valid()) {
        const int error = errno;
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return R::fail(system_error_text(error));
    }
    return R::ok(ChildProcess(pid, std::move(pidfd)));
}

}  // namespace orvane
