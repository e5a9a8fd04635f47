#pragma once
#include <string>
#include <vector>

namespace orvane {

// What a program that ran to its end left behind.
struct ProgramRun {
    bool started = false;  // false: it could not be started (`out` is empty, `failure` says why)
    bool not_found = false;  // it could not be started because no such program is on the PATH
    int exit_code = -1;    // -1 when it ended by a signal
    std::string out;
    std::string err;
    std::string failure;
};

// Runs `argv` (argv[0] looked up on the PATH) with no shell, its standard input empty, the C
// locale for messages, and waits for it to end. Blocks: never call it on the window's thread.
ProgramRun run_program(const std::vector<std::string>& argv);

}  // namespace orvane
