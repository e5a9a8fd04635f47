/*
 * Turns the command line into either an exit status or a folder to open. Help, version and usage
 * errors print and return at once, with status 0 or 2; a run goes on to report extra folders and
 * to probe the named one, and neither of those stops the start.
 */
#include "app/start_request.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/command_line.h"
#include "base/text.h"
#include "files/folder_check.h"

namespace orvane {
namespace {

// Empty when the working directory is gone; a relative folder then stays relative and fails
// the check like any missing folder.
std::string working_directory() {
    // Given a null buffer, getcwd allocates one of the needed size with malloc, so the result must
    // be released with free, not delete.
    const std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
    return cwd ? std::string(cwd.get()) : std::string();
}

void print(std::FILE* stream, const std::string& text) {
    std::fputs(text.c_str(), stream);
    std::fflush(stream);
}

}  // namespace

StartRequest read_start_request(int argc, char** argv, std::string_view program, std::string_view summary) {
    // Skips the program name. argc must be at least 1, or the range would run backwards.
    const std::vector<std::string> args(argv + 1, argv + argc);
    const CommandLine line = parse_command_line(args, working_directory());
    const std::string name(program);
    switch (line.action) {
        case CommandLine::Action::help:
            print(stdout, usage_text(program, summary));
            return {0, {}};
        case CommandLine::Action::version:
            print(stdout, version_text());
            return {0, {}};
        case CommandLine::Action::usage_error:
            print(stderr, name + ": " + line.error + "\n" + usage_text(program, summary));
            return {2, {}};
        case CommandLine::Action::run:
            break;
    }
    for (const std::string& extra : line.ignored) {
        print(stderr, name + ": one folder is opened per window; ignoring " + extra + "\n");
    }
    if (!line.folder.empty()) {
        // Checked on the raw bytes, before the lossy conversion below: afterwards the UTF-8 test
        // would always pass and the path could name a different folder.
        if (const std::string error = folder_open_error(line.folder); !error.empty()) {
            print(stderr, name + ": cannot open folder " + line.folder + ": " + error + "\n");
        }
    }
    return {std::nullopt, to_utf8_lossy(line.folder)};
}

}  // namespace orvane
