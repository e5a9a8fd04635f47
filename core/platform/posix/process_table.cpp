#include "platform/posix/process_table.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "platform/posix/bounded_read.h"
#include "platform/posix/directory_entries.h"
#include "platform/posix/unique_fd.h"

namespace orvane {
namespace {

// A stat line is some 52 numbers after a name of at most 64 bytes; arguments beyond this many
// bytes are not needed to tell a program apart.
constexpr uint64_t kStatBytes = 4096;
constexpr uint64_t kCommandLineBytes = 64 * 1024;

template <class T>
bool parse_number(std::string_view field, T& value) {
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    return error == std::errc() && end == field.data() + field.size();
}

std::optional<pid_t> pid_of_name(std::string_view name) {
    pid_t pid = 0;
    if (name.empty() || !parse_number(name, pid) || pid <= 0) return std::nullopt;
    return pid;
}

// The stat of the process whose /proc folder is open as `dir_fd` (or named by `path` under it).
std::optional<ProcessStat> read_stat(const std::string& path, int dir_fd) {
    const Result<std::string> line = read_record_file(path, RecordPart::head, kStatBytes, dir_fd);
    if (!line) return std::nullopt;  // exited meanwhile
    return parse_process_stat(*line);
}

// The same in one read into a stack buffer, for the scan of every process: the kernel formats the
// line anew for each read at another offset, so the bounded record reader's probing reads (a first
// byte, then the rest, then the end) would triple the cost of the call's largest part.
std::optional<ProcessStat> scan_stat(const char* path, int proc_fd) {
    const UniqueFd fd(::openat(proc_fd, path, O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) return std::nullopt;  // exited meanwhile
    char line[kStatBytes];
    ssize_t n;
    while ((n = ::read(fd.get(), line, sizeof line)) < 0 && errno == EINTR) {
    }
    if (n <= 0 || static_cast<size_t>(n) == sizeof line) return std::nullopt;
    return parse_process_stat(std::string_view(line, static_cast<size_t>(n)));
}

}  // namespace

std::optional<ProcessStat> parse_process_stat(std::string_view line) {
    const size_t open = line.find(" (");
    const size_t close = line.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
    ProcessStat stat;
    if (!parse_number(line.substr(0, open), stat.pid)) return std::nullopt;
    // Fields from 3 (state) on, split at single spaces.
    std::string_view rest = line.substr(close + 1);
    std::string_view fields[20];
    size_t count = 0;
    while (count < 20 && !rest.empty()) {
        if (rest.front() != ' ') return std::nullopt;
        rest.remove_prefix(1);
        const size_t end = std::min(rest.find_first_of(" \n"), rest.size());
        fields[count++] = rest.substr(0, end);
        rest.remove_prefix(end);
        if (!rest.empty() && rest.front() == '\n') rest = {};
    }
    // fields[0] is field 3 (state), [1] field 4 (ppid), [2] field 5 (pgrp), [19] field 22.
    if (count < 20 || fields[0].size() != 1) return std::nullopt;
    stat.state = fields[0].front();
    if (!parse_number(fields[1], stat.ppid) || !parse_number(fields[2], stat.pgrp) ||
        !parse_number(fields[19], stat.start_time)) {
        return std::nullopt;
    }
    return stat;
}

std::vector<std::string> split_command_line(std::string_view bytes) {
    std::vector<std::string> argv;
    if (bytes.empty()) return argv;
    if (bytes.back() == '\0') bytes.remove_suffix(1);
    const char separator = bytes.find('\0') == std::string_view::npos ? ' ' : '\0';
    size_t start = 0;
    for (;;) {
        const size_t end = bytes.find(separator, start);
        argv.emplace_back(bytes.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    // A rewritten title may pad its end with separators; they are no arguments.
    while (argv.size() > 1 && argv.back().empty()) argv.pop_back();
    return argv;
}

Result<std::vector<ProcessStat>> scan_processes() {
    std::vector<ProcessStat> processes;
    std::string path;
    const auto failure = for_each_directory_entry("/proc", [&](const char* name, int proc_fd) -> std::optional<std::string> {
        if (!pid_of_name(name)) return std::nullopt;
        path.assign(name).append("/stat");
        if (auto stat = scan_stat(path.c_str(), proc_fd); stat && stat->state != 'Z' && stat->state != 'X') {
            processes.push_back(*stat);
        }
        return std::nullopt;
    });
    if (failure) return Result<std::vector<ProcessStat>>::fail(*failure);
    return Result<std::vector<ProcessStat>>::ok(std::move(processes));
}

std::optional<std::vector<std::string>> process_arguments(pid_t pid, uint64_t start_time) {
    // Both files are read through one open folder: once the process is gone, reads through it
    // fail rather than reach a newer process given the same pid.
    const std::string folder = "/proc/" + std::to_string(pid);
    const UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) return std::nullopt;
    const std::optional<ProcessStat> stat = read_stat("stat", dir.get());
    if (!stat || stat->start_time != start_time || stat->state == 'Z') return std::nullopt;
    const Result<std::string> bytes = read_record_file("cmdline", RecordPart::head, kCommandLineBytes, dir.get());
    if (!bytes) return std::nullopt;
    return split_command_line(*bytes);
}

std::optional<int64_t> parse_boot_time(std::string_view proc_stat) {
    constexpr std::string_view kKey = "btime ";
    for (size_t start = 0; start < proc_stat.size();) {
        const size_t end = std::min(proc_stat.find('\n', start), proc_stat.size());
        const std::string_view line = proc_stat.substr(start, end - start);
        if (line.substr(0, kKey.size()) == kKey) {
            const std::string_view digits = line.substr(kKey.size());
            int64_t seconds = 0;
            const auto [last, error] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
            if (error != std::errc() || last != digits.data() + digits.size() || seconds <= 0) return std::nullopt;
            return seconds;
        }
        start = end + 1;
    }
    return std::nullopt;
}

std::optional<int64_t> process_start_ms(uint64_t start_time) {
    // The boot time does not change while the system runs: read once.
    static const std::optional<int64_t> boot_seconds = []() -> std::optional<int64_t> {
        // Its interrupt counts come first and grow with the machine's devices.
        const Result<std::string> text = read_record_file("/proc/stat", RecordPart::head, 4 << 20);
        return text ? parse_boot_time(*text) : std::nullopt;
    }();
    const long ticks_per_second = ::sysconf(_SC_CLK_TCK);
    if (!boot_seconds || ticks_per_second <= 0) return std::nullopt;
    return *boot_seconds * 1000 + static_cast<int64_t>(start_time * 1000 / static_cast<uint64_t>(ticks_per_second));
}

}  // namespace orvane
