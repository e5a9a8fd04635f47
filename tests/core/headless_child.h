#pragma once
// Runs orvane-headless as a child with its own limits, feeds it request lines and collects the
// reply lines: shows the JSON that crosses the bridge, and lets a test make the system refuse
// something for real (another user, a file-size limit) without touching the test process.
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace orvane::fs_testing {

// AddressSanitizer reserves terabytes of address space for its shadow memory, so a sanitized
// child cannot start under an address-space limit; its own resident-memory limit bounds it instead.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVANE_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(ORVANE_TEST_ASAN)
#define ORVANE_TEST_ASAN 1
#endif

// The child's environment: this process's, with the memory limit for a sanitized child.
inline std::vector<std::string> child_environment([[maybe_unused]] std::optional<rlim_t> max_memory_bytes) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
#ifdef ORVANE_TEST_ASAN
    if (max_memory_bytes) {
        std::string options = "ASAN_OPTIONS=";
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it->starts_with(options)) {
                options = *it + ":";
                entries.erase(it);
                break;
            }
        }
        entries.push_back(options + "hard_rss_limit_mb=" + std::to_string(*max_memory_bytes >> 20));
    }
#endif
    return entries;
}

struct ChildLimits {
    std::optional<uid_t> run_as = std::nullopt;                // user and group id to switch to before exec
    std::optional<rlim_t> max_file_size_bytes = std::nullopt;  // RLIMIT_FSIZE; writes beyond it fail with EFBIG
    // RLIMIT_AS: a read without bound fails instead of taking the machine's memory.
    std::optional<rlim_t> max_memory_bytes = std::nullopt;
};

inline std::vector<std::string> run_headless(const std::vector<std::string>& requests,
                                             const ChildLimits& limits = {}) {
    int to_child[2];
    int from_child[2];
    if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) return {"<pipe failed>"};
    // Prepared before the fork: the child may only make async-signal-safe calls.
    const std::vector<std::string> environment = child_environment(limits.max_memory_bytes);
    std::vector<char*> envp;
    for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    char* const argv[] = {const_cast<char*>(ORVANE_HEADLESS_PATH), nullptr};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(to_child[0], 0);
        ::dup2(from_child[1], 1);
        ::close(to_child[0]);
        ::close(to_child[1]);
        ::close(from_child[0]);
        ::close(from_child[1]);
        if (limits.max_file_size_bytes) {
            const rlimit limit{*limits.max_file_size_bytes, *limits.max_file_size_bytes};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::signal(SIGXFSZ, SIG_IGN);  // survives exec: the write fails instead of killing
        }
#ifndef ORVANE_TEST_ASAN
        if (limits.max_memory_bytes) {
            const rlimit limit{*limits.max_memory_bytes, *limits.max_memory_bytes};
            ::setrlimit(RLIMIT_AS, &limit);
        }
#endif
        if (limits.run_as) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(*limits.run_as) != 0 || ::setuid(*limits.run_as) != 0) {
                ::_exit(126);
            }
        }
        ::execve(ORVANE_HEADLESS_PATH, argv, envp.data());
        ::_exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    std::string input;
    for (const std::string& request : requests) input += request + "\n";
    for (size_t sent = 0; sent < input.size();) {
        const ssize_t n = ::write(to_child[1], input.data() + sent, input.size() - sent);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    ::close(to_child[1]);
    std::string output;
    char buffer[65536];
    for (ssize_t n; (n = ::read(from_child[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<size_t>(n));
    ::close(from_child[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace orvane::fs_testing
