#include "platform/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/system_error.h"

namespace orvane {
namespace {

// Raw system calls: this glibc's <sys/pidfd.h> declares its wrappers without C linkage.
int open_pidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
int send_signal(int pidfd, int signal) {
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

Result<UniqueFd> duplicate(int fd) {
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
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

// Owns the spawn attribute objects so every exit path destroys them.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Prepares the child: new session, the terminal opened as fd 0 (a session leader without a
// controlling terminal acquires the first terminal it opens), copied to 1 and 2, then the working
// directory. Signal dispositions and the mask are reset because ignored signals survive exec
// (all but glibc's two internal signals, which its spawn leaves ignored; no program uses them).
int prepare_spawn(SpawnSetup& setup, const OpenedPty& pty, const ProgramLaunch& launch) {
    if (int rc = posix_spawn_file_actions_addopen(&setup.actions, 0, pty.child_path.c_str(), O_RDWR, 0)) return rc;
    if (int rc = posix_spawn_file_actions_adddup2(&setup.actions, 0, 1)) return rc;
    if (int rc = posix_spawn_file_actions_adddup2(&setup.actions, 0, 2)) return rc;
    // Descriptors the application itself inherited without close-on-exec stay out of the shell too.
    if (int rc = posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3)) return rc;
    if (launch.working_directory) {
        if (int rc = posix_spawn_file_actions_addchdir_np(&setup.actions, launch.working_directory->c_str())) return rc;
    }
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    if (int rc = posix_spawnattr_setsigmask(&setup.attributes, &none)) return rc;
    if (int rc = posix_spawnattr_setsigdefault(&setup.attributes, &all)) return rc;
    return posix_spawnattr_setflags(&setup.attributes,
                                    POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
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
        if (watched[0].revents != 0) break;  // released: stop at once, even with output pending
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
        if (watched[0].revents != 0) return;  // whoever released the terminal reaps the child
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

PtyWriter PtyMaster::make_writer(PtyInputPump& pump) const { return PtyWriter(std::make_shared<PtyInput>(fd_), pump); }

Result<PtyReader> PtyMaster::make_reader(const ChildProcess& child) const {
    auto source = duplicate(fd_->get());
    if (!source) return Result<PtyReader>::fail(source.error());
    return Result<PtyReader>::ok(PtyReader(std::move(*source), released_, child.handle()));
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
    SpawnSetup setup;
    if (int rc = prepare_spawn(setup, pty, launch)) return R::fail(system_error_text(rc));

    std::vector<char*> argv{const_cast<char*>(launch.program.c_str()), nullptr};
    std::vector<char*> envp;
    envp.reserve(launch.environment.size() + 1);
    for (const std::string& entry : launch.environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    // glibc reports a failed exec through posix_spawnp's result, so a program that did not start
    // is known here, before anything is registered.
    pid_t pid = 0;
    if (int rc = ::posix_spawnp(&pid, launch.program.c_str(), &setup.actions, &setup.attributes, argv.data(),
                                envp.data())) {
        return R::fail(system_error_text(rc));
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
