#pragma once
// A scratch folder for fuzz targets that touch the disk: HOME and the working directory point
// into it for the whole run, and it is removed when the run ends normally.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace orvane::fuzzing {

inline void check(bool condition) {
    if (!condition) __builtin_trap();
}

class ScratchHome {
public:
    ScratchHome() {
        char pattern[] = "/tmp/orvane-fuzz-XXXXXX";
        check(::mkdtemp(pattern) != nullptr);
        root_ = pattern;
        home_ = root_ + "/home";
        std::filesystem::create_directories(home_);
        check(::setenv("HOME", home_.c_str(), 1) == 0);
        check(::chdir(home_.c_str()) == 0);
    }
    ~ScratchHome() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;

    const std::string& root() const { return root_; }
    const std::string& home() const { return home_; }

    // Writes `bytes` to `relative` under HOME, creating its folders.
    void write(const std::string& relative, const std::string& bytes) const {
        const std::filesystem::path path = std::filesystem::path(home_) / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
        check(out.good());
    }

private:
    std::string root_;
    std::string home_;
};

}  // namespace orvane::fuzzing
