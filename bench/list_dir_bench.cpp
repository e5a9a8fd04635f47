// list_dir on a folder of 100000 entries, next to the least any listing must do: readdir plus
// one lstat per entry (fstatat on the open folder, as list_dir does) over the same folder.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "files/file_commands.h"

#include "timing.h"

namespace {

constexpr int kEntries = 100000;
constexpr int kRounds = 7;

// A mix like a real tree: mostly files with mixed-case names, some folders, a few links.
void populate(const std::string& dir) {
    std::mt19937 rng(42);
    const char* stems[] = {"README", "main", "Index", "util", "Component", "test_", "Makefile", "lib"};
    const char* exts[] = {".cpp", ".h", ".TS", ".json", "", ".md"};
    for (int i = 0; i < kEntries; ++i) {
        std::string name = std::string(stems[rng() % 8]) + std::to_string(rng()) + exts[rng() % 6];
        const std::string path = dir + "/" + name;
        if (i % 20 == 0) {
            ::mkdir(path.c_str(), 0755);
        } else if (i % 97 == 0) {
            ::symlink("target", path.c_str());
        } else {
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (i % 3 == 0) (void)!::write(fd, name.data(), name.size());
            ::close(fd);
        }
    }
}

size_t bare_loop(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    const int fd = ::dirfd(d);
    size_t total = 0;
    while (const dirent* e = ::readdir(d)) {
        struct stat st;
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) total += static_cast<size_t>(st.st_size) + 1;
    }
    ::closedir(d);
    return total;
}

}  // namespace

// Optional argument: a folder to fill on first use and keep, so that repeated runs skip the setup.
int main(int argc, char** argv) {
    std::string dir;
    const bool keep = argc > 1;
    if (keep) {
        dir = argv[1];
    } else {
        char pattern[] = "/tmp/orvane-list-dir-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) return 1;
        dir = pattern;
    }
    std::error_code ignored;
    if (!keep || !std::filesystem::exists(dir, ignored)) {
        std::filesystem::create_directories(dir, ignored);
        std::printf("creating %d entries in %s ...\n", kEntries, dir.c_str());
        populate(dir);
    }

    std::vector<double> bare, listing, listing_and_json;
    size_t sink = bare_loop(dir);  // warm the caches for both
    sink += orvane::list_dir(dir).value().size();
    for (int round = 0; round < kRounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        sink += bare_loop(dir);
        bare.push_back(ms_since(start));

        start = std::chrono::steady_clock::now();
        const orvane::Reply reply = orvane::list_dir(dir);
        listing.push_back(ms_since(start));
        sink += reply.value().size();

        start = std::chrono::steady_clock::now();
        sink += orvane::list_dir(dir).value().dump().size();
        listing_and_json.push_back(ms_since(start));
    }
    const double b = median(bare), l = median(listing), j = median(listing_and_json);
    std::printf("entries                         %d\n", kEntries);
    std::printf("bare readdir + lstat loop       %8.1f ms (median of %d)\n", b, kRounds);
    std::printf("list_dir                        %8.1f ms   ratio %.2fx (goal <= 1.5x)\n", l, l / b);
    std::printf("list_dir + JSON text of reply   %8.1f ms   ratio %.2fx (for information)\n", j, j / b);
    std::printf("(checksum %zu)\n", sink);
    if (!keep) std::filesystem::remove_all(dir, ignored);
    return 0;
}
