#pragma once
// The system's process table as /proc shows it: each process's parent, group and start time,
// and one process's arguments. Processes may exit at any moment; a vanished one is skipped,
// never an error.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/result.h"

namespace orvane {

struct ProcessStat {
    pid_t pid = 0;
    pid_t ppid = 0;
    pid_t pgrp = 0;
    char state = '?';
    uint64_t start_time = 0;  // field 22: clock ticks after boot; tells a reused pid apart
};

// The fields of one /proc/PID/stat line, or nothing when it is not one. The command name sits in
// parentheses and may itself hold spaces and ')', so the fields are read after the last ')'.
std::optional<ProcessStat> parse_process_stat(std::string_view line);

// The NUL-separated arguments of /proc/PID/cmdline. A program that rewrote its arguments into
// one space-separated string (no NUL but the last) is split at its spaces.
std::vector<std::string> split_command_line(std::string_view bytes);

// Every live process (zombies left out); the system error text when /proc cannot be listed.
Result<std::vector<ProcessStat>> scan_processes();

// The arguments of `pid`, read only while it is still the process started at `start_time`;
// nothing when it has exited or its pid now names another process.
std::optional<std::vector<std::string>> process_arguments(pid_t pid, uint64_t start_time);

// When a process that started `start_time` clock ticks after boot started, in ms since 1970;
// nothing when the boot time cannot be read. Good to the second: the boot time is whole seconds.
std::optional<int64_t> process_start_ms(uint64_t start_time);

// The "btime" line's value of a /proc/stat text: the boot time in seconds since 1970.
std::optional<int64_t> parse_boot_time(std::string_view proc_stat);

}  // namespace orvane
