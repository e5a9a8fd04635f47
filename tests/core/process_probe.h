#pragma once
// Observations of a process through /proc, for leak checks, and condition waits with deadlines.
#include <dirent.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orvane::testing {

// Polls `condition` until it holds or `timeout` passes; true when it held.
// Sanitized builds run several times slower. Upper time bounds that only tell "did not wait"
// from "waited for what never comes" stretch by this factor there.
#ifndef ORVANE_SLOW_BUILD_FACTOR
#define ORVANE_SLOW_BUILD_FACTOR 1
#endif
inline constexpr int kSlowBuildFactor = ORVANE_SLOW_BUILD_FACTOR;

template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

inline std::set<std::string> entries_of(const std::string& directory) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Open descriptors of `pid`, number to target.
inline std::map<std::string, std::string> open_descriptors(pid_t pid) {
    std::map<std::string, std::string> result;
    const std::string directory = "/proc/" + std::to_string(pid) + "/fd";
    for (const std::string& fd : entries_of(directory)) {
        std::error_code error;
        const auto target = std::filesystem::read_symlink(directory + "/" + fd, error);
        if (!error) result[fd] = target.string();
    }
    return result;
}

inline size_t thread_count(pid_t pid) { return entries_of("/proc/" + std::to_string(pid) + "/task").size(); }

struct ProcStat {
    char state = '?';
    pid_t parent = 0;
};

inline std::optional<ProcStat> proc_stat(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(file, text)) return std::nullopt;
    // The command name is in parentheses and may hold spaces: parse after the last ')'.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream rest(text.substr(close + 1));
    ProcStat stat;
    rest >> stat.state >> stat.parent;
    return stat;
}

// Children of `pid`, with their states.
inline std::map<pid_t, char> children_of(pid_t pid) {
    std::map<pid_t, char> result;
    for (const std::string& name : entries_of("/proc")) {
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t candidate = static_cast<pid_t>(std::stol(name));
        if (auto stat = proc_stat(candidate); stat && stat->parent == pid) result[candidate] = stat->state;
    }
    return result;
}

inline size_t zombie_children(pid_t pid) {
    size_t zombies = 0;
    for (const auto& [child, state] : children_of(pid)) zombies += state == 'Z' ? 1 : 0;
    return zombies;
}

// Gone from the process table: exited and reaped (a zombie still has its entry).
inline bool process_gone(pid_t pid) { return !proc_stat(pid).has_value(); }

// The program name of `pid` (its "comm"), empty when there is no such process.
inline std::string process_name(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(file, name);
    return name;
}

// Exited, whether or not its parent has reaped it yet (an orphan waits for init to).
inline bool process_ended(pid_t pid) {
    const auto stat = proc_stat(pid);
    return !stat || stat->state == 'Z';
}

// A fresh directory removed with its contents at the end of the scope.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvane-sessions-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Sets (or unsets, with nullptr) environment variables and restores them at the end of the scope.
class EnvOverride {
public:
    EnvOverride() = default;
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;
    ~EnvOverride() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else ::unsetenv(it->first.c_str());
        }
    }
    void set(const std::string& name, const char* value) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) ::setenv(name.c_str(), value, 1);
        else ::unsetenv(name.c_str());
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace orvane::testing
