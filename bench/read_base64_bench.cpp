// read_file_base64 of a 25 MB file through orvane-headless, from writing the request line to
// reading the whole reply line, next to `base64 -w0` of the same file read through a pipe.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "child_process.h"
#include "timing.h"

namespace {

// 25,000,000 is a multiple of 8, so the fill loop in main leaves no zero tail. Its base64 form is
// 4 * 8,333,334 = 33,333,336 characters.
constexpr size_t kFileBytes = 25000000;
constexpr int kRounds = 7;

// Reads one reply line; the driver answers one line per request, so nothing follows it.
std::string read_line(int fd) {
    // End of input or a read error also ends the loop, and the caller then gets whatever arrived
    // so far, which fails the comparison in main.
    std::string line;
    // Room for the 33.3 million base64 characters and the JSON around them, so the string does not
    // have to grow and copy itself inside the timed stretch.
    line.reserve(34 * 1000 * 1000);
    char buffer[1 << 16];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        const void* nl = std::memchr(buffer, '\n', static_cast<size_t>(n));
        if (nl != nullptr) {
            line.append(buffer, static_cast<const char*>(nl) - buffer);
            break;
        }
        line.append(buffer, static_cast<size_t>(n));
    }
    return line;
}

std::string read_all(int fd) {
    std::string all;
    all.reserve(34 * 1000 * 1000);
    char buffer[1 << 16];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) all.append(buffer, static_cast<size_t>(n));
    return all;
}

}  // namespace

int main() {
    char pattern[] = "/tmp/orvane-base64-bench-XXXXXX";
    const int fd = ::mkstemp(pattern);
    if (fd < 0) return 1;
    const std::string path = pattern;
    {
        // The fixed seed gives the same bytes on each run, so results can be compared between
        // runs.
        std::mt19937_64 rng(7);
        std::string bytes(kFileBytes, '\0');
        for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
            const uint64_t r = rng();
            std::copy_n(reinterpret_cast<const char*>(&r), 8, bytes.data() + i);
        }
        (void)!::write(fd, bytes.data(), bytes.size());
        ::close(fd);
    }

    Child headless = spawn({ORVANE_HEADLESS_PATH}, true);
    // The path goes into the JSON unescaped, which works because the mkstemp template and its
    // suffix hold no quote or backslash.
    const std::string request = R"({"cmd":"read_file_base64","args":{"path":")" + path + "\"}}\n";
    std::vector<double> through_core, through_base64;
    std::string reply, reference;
    for (int round = 0; round <= kRounds; ++round) {  // round 0 warms the page cache
        auto start = std::chrono::steady_clock::now();
        (void)!::write(headless.in, request.data(), request.size());
        reply = read_line(headless.out);
        if (round > 0) through_core.push_back(ms_since(start));

        // The clock starts before the spawn, so this side pays for process start in every round,
        // while headless was started once, outside the timing.
        start = std::chrono::steady_clock::now();
        Child tool = spawn({"/usr/bin/base64", "-w0", path.c_str()}, false);
        // The pipe has to be drained before waitpid: base64 would block on a full pipe and not
        // exit.
        reference = read_all(tool.out);
        ::close(tool.out);
        int status;
        ::waitpid(tool.pid, &status, 0);
        if (round > 0) through_base64.push_back(ms_since(start));
    }
    ::close(headless.in);
    ::close(headless.out);
    int status;
    ::waitpid(headless.pid, &status, 0);

    // Compares the replies of the last round only.
    const bool same = reply == R"({"ok":")" + reference + "\"}";
    const double c = median(through_core), b = median(through_base64);
    std::printf("file                               %zu bytes, reply line %zu bytes, matches base64 -w0: %s\n",
                kFileBytes, reply.size(), same ? "yes" : "NO");
    std::printf("base64 -w0 (spawn, encode, pipe)   %8.1f ms (median of %d)\n", b, kRounds);
    std::printf("orvane-headless read_file_base64   %8.1f ms   ratio %.2fx (goal <= 1.5x)\n", c, c / b);
    ::unlink(path.c_str());
    // The exit status reports the match alone; missing the 1.5x goal does not fail the run.
    return same ? 0 : 1;
}
