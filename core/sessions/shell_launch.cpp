/*
 * Settles what a new terminal session runs: which program, with which variables, in which folder.
 * The list from application_environment is meant to pass through build_shell_environment, whose
 * result choose_working_directory then searches for HOME. Each choice falls back step by step and
 * reports no error. Nothing is cached, so each call looks again at the file system, the passwd
 * entry or the process environment it needs.
 */
#include "sessions/shell_launch.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "base/web_engine_options.h"

extern char** environ;

namespace orvane {
namespace {

bool is_executable_file(const char* path) {
    // stat follows symbolic links, so a link to a shell counts. The regular-file test is needed
    // because access with X_OK also succeeds on a folder that may be searched.
    struct stat info {};
    return path != nullptr && *path != '\0' && ::stat(path, &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path, X_OK) == 0;
}

bool is_directory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<std::string> passwd_shell() {
    std::array<char, 4096> buffer{};
    passwd entry{};
    passwd* found = nullptr;
    // A return of 0 with `found` still null means the user has no entry. An entry too long for the
    // buffer is an error, so it also yields nothing.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    if (!is_executable_file(found->pw_shell)) return std::nullopt;
    // pw_shell points into the local `buffer`, so the text must be copied before returning.
    return std::string(found->pw_shell);
}

// An entry without "=" is all name, since substr then gets npos as its length.
std::string_view name_of(std::string_view entry) { return entry.substr(0, entry.find('=')); }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values other than EOF, which a plain char above
               // 0x7F can be, hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

constexpr std::array<std::string_view, 4> kSetEntries = {
    "TERM=xterm-256color", "COLORTERM=truecolor", "TERM_PROGRAM=pinloom", "TERM_PROGRAM_VERSION=0.1.0"};

// Kept from every shell so that agents started in it inherit none of the application's keys,
// model choices, service address or package prefix.
constexpr std::array<std::string_view, 10> kRemovedNames = {
    "npm_config_prefix",          "NPM_CONFIG_PREFIX",
    "ANTHROPIC_API_KEY",          "ANTHROPIC_BASE_URL",
    "ANTHROPIC_MODEL",            "ANTHROPIC_DEFAULT_HAIKU_MODEL",
    "ANTHROPIC_DEFAULT_SONNET_MODEL", "ANTHROPIC_DEFAULT_OPUS_MODEL",
    "CLAUDE_CODE_SUBAGENT_MODEL", "KIMI_API_KEY"};

bool is_set_here(std::string_view name) {
    return std::any_of(kSetEntries.begin(), kSetEntries.end(), [&](std::string_view e) { return name_of(e) == name; });
}

// The web process's engine options are set in the application's environment for it alone.
bool is_web_engine_option(std::string_view name) {
    return std::any_of(kWebEngineOptions.begin(), kWebEngineOptions.end(),
                       [&](const WebEngineOption& option) { return option.name == name; });
}

bool is_removed(std::string_view name) {
    return is_web_engine_option(name) ||
           std::any_of(kRemovedNames.begin(), kRemovedNames.end(),
                       [&](std::string_view removed) { return equals_ignoring_case(name, removed); });
}

}  // namespace

std::string default_shell_program(const char* shell_variable) {
    if (is_executable_file(shell_variable)) return shell_variable;
    if (auto shell = passwd_shell()) return *shell;
    return "/bin/sh";
}

std::vector<std::string> application_environment() {
    std::vector<std::string> entries;
    // `environ` itself may be null, for example after clearenv.
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) entries.emplace_back(*entry);
    return entries;
}

std::vector<std::string> build_shell_environment(std::span<const std::string> base) {
    std::vector<std::string> result;
    result.reserve(base.size() + kSetEntries.size());
    for (const std::string& entry : base) {
        const std::string_view name = name_of(entry);
        // Whole names are compared: "TERM=dumb" is dropped here and replaced below, while
        // "TERMINFO=/x" stays.
        if (!is_set_here(name) && !is_removed(name)) result.push_back(entry);
    }
    for (std::string_view entry : kSetEntries) result.emplace_back(entry);
    return result;
}

std::optional<std::string> choose_working_directory(const std::optional<std::string>& cwd,
                                                    std::span<const std::string> environment) {
    if (cwd && is_directory(*cwd)) return cwd;
    for (const std::string& entry : environment) {
        if (!entry.starts_with("HOME=")) continue;
        std::string home = entry.substr(5);
        if (is_directory(home)) return home;
        // Only the first HOME entry counts; if it is no folder, later ones are not tried.
        break;
    }
    return std::nullopt;
}

}  // namespace orvane
