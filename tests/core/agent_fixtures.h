#pragma once
// Shared pieces of the agent lookup tests: a reply as one comparable line, and file times to
// the nanosecond.
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/reply.h"
#include "platform/posix/directory_entries.h"
#include "temp_home.h"

namespace orvane::fs_testing {

// "ok " and the reply's JSON, or "err " and its message.
inline std::string outcome(const Reply& reply) {
    return reply.is_ok() ? "ok " + reply.value().dump() : "err " + reply.error();
}

// True for "err " and a system error text, "<description> (os error N)". Where the kernel's
// answer depends on the file system (positioning in a directory), tests check only this form.
inline bool is_os_error(const std::string& outcome_text) {
    const auto open = outcome_text.rfind(" (os error ");
    return outcome_text.starts_with("err ") && open != std::string::npos && open > 4 && outcome_text.back() == ')';
}

inline void set_mtime_ns(const std::string& path, long long seconds, long nanoseconds) {
    const timespec times[2] = {{static_cast<time_t>(seconds), nanoseconds}, {static_cast<time_t>(seconds), nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

inline void make_dirs(const std::string& path) { std::filesystem::create_directories(path); }

// The folder's entry names in the order the file system lists them.
inline std::vector<std::string> listing_order(const std::string& dir) {
    std::vector<std::string> names;
    for_each_directory_entry(dir, [&](const char* name, int) -> std::optional<std::string> {
        names.push_back(name);
        return std::nullopt;
    });
    return names;
}

}  // namespace orvane::fs_testing
