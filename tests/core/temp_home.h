#pragma once
// A fixture that gives each test its own temporary folder and points HOME into it, plus small
// file helpers. HOME and the working directory are restored afterwards.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>

namespace orvane::fs_testing {

inline void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << path;
}

inline std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Names in a folder, "." and ".." left out.
inline std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename());
    return names;
}

// Sets the last-modification time of `path` (not following links) to `seconds` since the epoch.
inline void set_mtime(const std::string& path, long long seconds) {
    const timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

class TempHomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/orvane-fs-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        ::chmod(root_.c_str(), 0755);  // reachable by the unprivileged child some tests start
        home_ = root_ + "/home";
        ASSERT_EQ(::mkdir(home_.c_str(), 0755), 0);
        if (const char* old = std::getenv("HOME")) old_home_ = old;
        ::setenv("HOME", home_.c_str(), 1);
        old_cwd_ = std::filesystem::current_path();
    }

    void TearDown() override {
        std::filesystem::current_path(old_cwd_);
        if (old_home_) ::setenv("HOME", old_home_->c_str(), 1);
        else ::unsetenv("HOME");
        // Undo permission changes a test made so that the folder can be removed.
        std::error_code ignored;
        for (auto it = std::filesystem::recursive_directory_iterator(root_, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
            if (!it->is_symlink()) ::chmod(it->path().c_str(), 0755);
        }
        std::filesystem::remove_all(root_, ignored);
    }

    std::string state_dir() const { return home_ + "/.pinloom/state"; }

    std::string root_;
    std::string home_;

private:
    std::optional<std::string> old_home_;
    std::filesystem::path old_cwd_;
};

}  // namespace orvane::fs_testing
