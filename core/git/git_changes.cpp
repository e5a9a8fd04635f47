#include "git/git_changes.h"

#include <glib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string_view>

#include "base/text.h"
#include "git/git_records.h"
#include "git/git_status.h"
#include "platform/gio/run_program.h"

namespace orvane {
namespace {

// The tree git gives an empty commit: what HEAD stands for before the first commit.
constexpr const char* kEmptyTree = "4b825dc642cb6eb9a060e54bf8d69288fbee4904";
// An untracked file's lines are counted only up to this size; past it the count is unknown.
constexpr uint64_t kMostCountedBytes = 8 * 1024 * 1024;

ProgramRun run_git(const std::string& project, std::vector<std::string> args) {
    std::vector<std::string> argv{"git", "-C", project, "--no-optional-locks"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv);
}

std::string base_commit(const std::string& project) {
    const ProgramRun head = run_git(project, {"rev-parse", "--verify", "--quiet", "HEAD"});
    return head.exit_code == 0 ? "HEAD" : kEmptyTree;
}

struct LineCounts {
    Json added = nullptr;
    Json removed = nullptr;
    bool binary = false;
};

// `git diff --numstat -z` records: "added\tremoved\tpath\0", or for a rename
// "added\tremoved\t\0from\0to\0"; a binary file counts "-".
std::map<std::string, LineCounts> read_numstat(std::string_view listing) {
    std::map<std::string, LineCounts> counts;
    NulFields fields(listing);
    std::string_view record;
    while (fields.next(record)) {
        const size_t first_tab = record.find('\t');
        const size_t second_tab = first_tab == std::string_view::npos ? first_tab : record.find('\t', first_tab + 1);
        if (second_tab == std::string_view::npos) break;
        const std::string_view added = record.substr(0, first_tab);
        const std::string_view removed = record.substr(first_tab + 1, second_tab - first_tab - 1);
        std::string_view path = record.substr(second_tab + 1);
        if (path.empty()) {
            std::string_view from;
            if (!fields.next(from) || !fields.next(path)) break;
        }
        LineCounts line_counts;
        line_counts.binary = added == "-";
        if (!line_counts.binary) {
            line_counts.added = std::stoull(std::string(added));
            line_counts.removed = std::stoull(std::string(removed));
        }
        counts[std::string(path)] = line_counts;
    }
    return counts;
}

std::optional<uint64_t> size_of(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    const uint64_t size = std::filesystem::file_size(path, error);
    return error ? std::nullopt : std::optional<uint64_t>(size);
}

Json json_size(std::optional<uint64_t> size) { return size ? Json(*size) : Json(nullptr); }

// A new file's lines, read by us: git has no record of it to count from.
LineCounts count_untracked(const std::filesystem::path& path) {
    LineCounts counts;
    const auto size = size_of(path);
    if (!size || *size > kMostCountedBytes) return counts;
    std::ifstream in(path, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // As git judges: a NUL byte in the first 8000 bytes makes a file binary.
    if (content.substr(0, 8000).find('\0') != std::string::npos) {
        counts.binary = true;
        return counts;
    }
    uint64_t lines = 0;
    for (char c : content) lines += c == '\n' ? 1 : 0;
    if (!content.empty() && content.back() != '\n') ++lines;
    counts.added = lines;
    counts.removed = 0;
    return counts;
}

// A path from the project's folder that stays inside it.
bool stays_inside(const std::string& path) {
    if (path.empty() || path.front() == '/') return false;
    for (const auto& part : std::filesystem::path(path)) {
        if (part == "..") return false;
    }
    return true;
}

std::string text_of(const std::string& path) { return is_valid_utf8(path) ? path : to_utf8_lossy(path); }

}  // namespace

Reply git_changes(const std::string& project) {
    const Reply status = git_status(project);
    if (status.value()["state"] != "ok") return status;
    const ProgramRun numstat =
        run_git(project, {"diff", base_commit(project), "--numstat", "-z", "-M", "--relative", "--no-ext-diff", "--"});
    const auto counts = numstat.exit_code == 0 ? read_numstat(numstat.out) : std::map<std::string, LineCounts>{};
    Json files = Json::array();
    for (const Json& entry : status.value()["entries"]) {
        // Untracked folders are listed by their files in the tree; here they are left out.
        const std::string path = entry.contains("path_base64") ? std::string() : entry["path"].get<std::string>();
        if (path.empty() || path.back() == '/') continue;
        Json file = entry;
        const bool untracked = entry["mark"] == "untracked";
        const auto found = counts.find(path);
        const LineCounts line_counts = untracked ? count_untracked(std::filesystem::path(project) / path)
                                       : found != counts.end() ? found->second
                                                               : LineCounts{};
        file["added"] = line_counts.added;
        file["removed"] = line_counts.removed;
        file["binary"] = line_counts.binary;
        files.push_back(std::move(file));
    }
    return Reply::ok(Json{{"state", "ok"}, {"files", std::move(files)}});
}

Reply git_diff(const std::string& project, const std::string& path, const std::optional<std::string>& from,
               bool untracked, uint64_t max_bytes) {
    if (!stays_inside(path) || (from && !stays_inside(*from))) {
        return Reply::fail("Not a path inside the project: " + text_of(path));
    }
    // Each run of git reads the whole index: on a large repository every one saved counts, so
    // HEAD's size of the file is asked for only where it is shown.
    const auto new_size = size_of(std::filesystem::path(project) / path);
    const auto old_size = [&](const std::string& base) -> std::optional<uint64_t> {
        if (untracked) return std::nullopt;
        const ProgramRun sized = run_git(project, {"cat-file", "-s", base + ":./" + from.value_or(path)});
        return sized.exit_code == 0 ? std::optional<uint64_t>(std::strtoull(sized.out.c_str(), nullptr, 10)) : std::nullopt;
    };
    const auto too_large = [&](const std::string& base) {
        return Reply::ok(Json{{"tooLarge", true}, {"oldSize", json_size(old_size(base))}, {"newSize", json_size(new_size)}});
    };
    if (new_size.value_or(0) > max_bytes) return too_large("HEAD");
    const auto run_diff = [&](const std::string& base) {
        std::vector<std::string> args{"diff", "--no-color", "--no-ext-diff", "--no-textconv"};
        if (untracked) {
            // Exits 1 when the two differ, as they always do here.
            for (const char* arg : {"--no-index", "--", "/dev/null"}) args.emplace_back(arg);
            args.push_back(path);
        } else {
            for (const char* arg : {"-M", "--relative"}) args.emplace_back(arg);
            args.push_back(base);
            args.emplace_back("--");
            args.push_back(path);
            if (from) args.push_back(*from);
        }
        return run_git(project, args);
    };
    std::string base = "HEAD";
    ProgramRun run = run_diff(base);
    if (!untracked && run.exit_code == 128 && base_commit(project) != "HEAD") {
        base = kEmptyTree;
        run = run_diff(base);
    }
    if (!run.started || run.exit_code < 0 || run.exit_code > 1) {
        return Reply::fail("git could not compare " + text_of(path) + ".");
    }
    if (run.out.size() > max_bytes) return too_large(base);
    const bool binary = run.out.find("\nBinary files ") != std::string::npos || run.out.rfind("Binary files ", 0) == 0;
    return Reply::ok(Json{{"diff", binary ? std::string() : to_utf8_lossy(run.out)},
                          {"binary", binary},
                          {"oldSize", binary ? json_size(old_size(base)) : Json(nullptr)},
                          {"newSize", json_size(new_size)}});
}

}  // namespace orvane
