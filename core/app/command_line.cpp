/*
 * Works out the start folder and the action from the arguments by string handling alone, without
 * touching the disk. Parsing runs once from left to right, gathers folder names, and makes the
 * first one absolute at the end.
 */
#include "app/command_line.h"

#include <filesystem>

namespace orvane {

std::string absolute_folder(std::string_view given, std::string_view cwd) {
    std::filesystem::path path(given);
    // An absolute name ignores cwd. With cwd "/home/me", "../x/" becomes "/home/x/" and then loses
    // its slash below, where the length test keeps the root "/" whole.
    if (path.is_relative()) path = std::filesystem::path(cwd) / path;
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

CommandLine parse_command_line(const std::vector<std::string>& args, std::string_view cwd) {
    CommandLine line;
    std::vector<std::string> folders;
    bool options_ended = false;
    for (const std::string& arg : args) {
        // A lone "-" is taken as a folder name, and so is everything after "--": "-- -x" opens a
        // folder called "-x".
        if (!options_ended && arg.size() > 1 && arg[0] == '-') {
            if (arg == "--") {
                options_ended = true;
            } else if (arg == "--help" || arg == "-h") {
                // Returns at once, so the first deciding option wins and folders already gathered
                // are dropped.
                return CommandLine{CommandLine::Action::help, {}, {}, {}};
            } else if (arg == "--version") {
                return CommandLine{CommandLine::Action::version, {}, {}, {}};
            } else {
                return CommandLine{CommandLine::Action::usage_error, {}, {}, "unknown option: " + arg};
            }
            continue;
        }
        if (arg.empty()) return CommandLine{CommandLine::Action::usage_error, {}, {}, "the folder name is empty"};
        folders.push_back(arg);
    }
    if (folders.empty()) return line;
    line.folder = absolute_folder(folders.front(), cwd);
    // Further folders are kept as typed, not made absolute.
    for (size_t i = 1; i < folders.size(); ++i) line.ignored.push_back(folders[i]);
    return line;
}

std::string usage_text(std::string_view program, std::string_view summary) {
    return "Usage: " + std::string(program) + " [FOLDER]\n" + std::string(summary) + "\n\n" +
           "  FOLDER       open this folder as the project, with its saved layout;\n"
           "               without it, the project picker is shown\n"
           "  -h, --help   show this help and exit\n"
           "  --version    show the version and exit\n";
}

std::string version_text() { return std::string("orvane ") + ORVANE_VERSION + "\n"; }

}  // namespace orvane
