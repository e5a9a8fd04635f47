#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// What the program was asked to do by its arguments. Pure: reads nothing but its inputs, so it
// runs before any display is opened.
struct CommandLine {
    enum class Action { run, help, version, usage_error };
    Action action = Action::run;
    std::string folder;                // run: the folder to open at start, absolute; empty for none
    std::vector<std::string> ignored;  // run: further folders, which one window cannot open
    std::string error;                 // usage_error: what was wrong
};

// `args` are the arguments after the program name; relative folders are resolved against `cwd`.
CommandLine parse_command_line(const std::vector<std::string>& args, std::string_view cwd);

// `given` made absolute against `cwd`, with "." and ".." steps and repeated or trailing slashes
// taken out, so that "proj/", "./proj" and "/home/me/proj" name one project. Links are not
// followed: the name stays the one the user wrote.
std::string absolute_folder(std::string_view given, std::string_view cwd);

// `summary`: one line saying what the program is.
std::string usage_text(std::string_view program, std::string_view summary);
std::string version_text();

}  // namespace orvane
