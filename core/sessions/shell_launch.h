#pragma once
// How a new session's shell is chosen and prepared: program, environment, working directory.
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orvane {

// The user's shell: `shell_variable` ($SHELL) when it names an executable file, else the shell
// of the user's passwd entry when that is one, else "/bin/sh".
std::string default_shell_program(const char* shell_variable);

// The application's environment as "NAME=value" entries.
std::vector<std::string> application_environment();

// The shell's environment: `base` with TERM, COLORTERM, TERM_PROGRAM and TERM_PROGRAM_VERSION
// set, the package-prefix, API-key and model variables removed whatever their letter case, and
// the web process's engine options removed.
std::vector<std::string> build_shell_environment(std::span<const std::string> base);

// `cwd` when it names an existing directory (relative to the application's directory), else
// HOME from the shell's `environment` when that is one, else nothing: the application's own.
std::optional<std::string> choose_working_directory(const std::optional<std::string>& cwd,
                                                    std::span<const std::string> environment);

}  // namespace orvane
