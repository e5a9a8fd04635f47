/*
 * Asks the git program about a project's folder and turns its answers into replies for the file
 * tree and a list of folders to watch. Both public queries go through find_git_place first, which
 * decides whether there is a readable work tree and yields the prefix that turns paths from the
 * repository's top into project paths. Each query then runs git once more and reads NUL-ended
 * output, so names with spaces or line breaks stay whole. A git failure becomes a "none" state or
 * an empty list, not an error reply.
 */
#include "git/git_status.h"

#include <glib.h>

#include <filesystem>
#include <set>
#include <string_view>

#include "base/text.h"
#include "git/git_records.h"
#include "platform/gio/run_program.h"

namespace orvane {
namespace {

ProgramRun run_git(const std::string& project, std::vector<std::string> args) {
    // Optional locks off: a status must not write the index, which would wake its own watch.
    std::vector<std::string> argv{"git", "-C", project, "--no-optional-locks"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv);
}

// Git tells a repository it cannot read (a garbage HEAD, no objects) as no repository at all; a
// ".git" in the project's folder or above says there is one.
bool repository_marker_above(const std::string& project) {
    std::error_code error;
    // The parent of "/" is "/" itself, so the root check in the loop is what ends the climb; a
    // relative path ends by becoming empty. The error code keeps an unreadable folder from
    // throwing: it counts as having no marker.
    for (auto folder = std::filesystem::path(project); !folder.empty(); folder = folder.parent_path()) {
        if (std::filesystem::exists(folder / ".git", error)) return true;
        if (folder == folder.root_path()) break;
    }
    return false;
}

GitPlace unusable(std::string reason) {
    GitPlace place;
    place.reason = std::move(reason);
    return place;
}

// JSON text must be UTF-8 while a file name may be any bytes. A name that is not valid goes out
// twice: readable but lossy under the key, and exact under the key with "_base64" added.
void put_path(Json& entry, const char* key, const std::string& path) {
    if (is_valid_utf8(path)) {
        entry[key] = path;
        return;
    }
    entry[key] = to_utf8_lossy(path);
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(path.data()), path.size());
    entry[std::string(key) + "_base64"] = encoded;
    g_free(encoded);
}

}  // namespace

GitPlace find_git_place(const std::string& project) {
    const ProgramRun run = run_git(project, {"rev-parse", "--is-inside-work-tree", "--show-prefix", "--absolute-git-dir"});
    if (!run.started) return unusable(run.not_found ? "git is not installed." : "git cannot be started.");
    // Only git's own words tell a folder outside any repository from a repository that is broken;
    // what it says is not shown, as it may name places outside the project.
    if (run.exit_code != 0) {
        // The long wording is git's answer after searching the parents in vain; other failures are
        // told as a broken repository.
        const bool outside = run.err.find("not a git repository (or any") != std::string::npos && !repository_marker_above(project);
        return unusable(outside ? "This folder is not in a git work tree." : "The git repository here cannot be read.");
    }
    // Empty lines are kept, since the prefix is empty at the repository's top: "true\n\n/r/.git\n"
    // gives "true", "" and "/r/.git". Dropping the empty one would shift the git folder into the
    // prefix's place.
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < run.out.size()) {
        const size_t end = run.out.find('\n', at);
        lines.push_back(run.out.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    if (lines.empty() || lines[0] != "true") return unusable("This folder is not in a git work tree.");
    if (lines.size() < 3) return unusable("The git repository here cannot be read.");
    GitPlace place;
    place.usable = true;
    place.prefix = lines[1];
    place.git_dir = lines[2];
    return place;
}

Reply git_status(const std::string& project) {
    const GitPlace place = find_git_place(project);
    if (!place.usable) return Reply::ok(Json{{"state", "none"}, {"reason", place.reason}});
    const ProgramRun run =
        run_git(project, {"status", "--porcelain=v2", "-z", "--untracked-files=normal", "--ignore-submodules=none", "--", "."});
    if (!run.started || run.exit_code != 0) {
        return Reply::ok(Json{{"state", "none"}, {"reason", "The git repository here cannot be read."}});
    }
    Json entries = Json::array();
    // With the prefix "app/", "app/src/a.c" is sent as "src/a.c" and "lib/b.c" is skipped. An
    // empty prefix matches every path.
    const auto inside = [&](const std::string& path) { return path.compare(0, place.prefix.size(), place.prefix) == 0; };
    for (const GitRecord& record : parse_status_records(run.out)) {
        if (!inside(record.path)) continue;
        Json entry{{"mark", git_mark_name(record.mark)}};
        put_path(entry, "path", record.path.substr(place.prefix.size()));
        // A file moved in from outside the project keeps its mark but loses "from", as that path
        // has no form relative to the project.
        if (!record.from.empty() && inside(record.from)) put_path(entry, "from", record.from.substr(place.prefix.size()));
        entries.push_back(std::move(entry));
    }
    return Reply::ok(Json{{"state", "ok"}, {"entries", std::move(entries)}});
}

std::vector<std::string> git_watched_folders(const std::string& project, size_t limit) {
    const GitPlace place = find_git_place(project);
    if (!place.usable) return {};
    std::set<std::string> ignored;
    const ProgramRun listed = run_git(project, {"ls-files", "-z", "--others", "--ignored", "--exclude-standard", "--directory"});
    for (size_t at = 0; at < listed.out.size();) {
        const size_t end = listed.out.find('\0', at);
        std::string path = listed.out.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // Only folders matter here, and git marks them with a final '/'. It is cut off and the
        // project put in front so the text equals what the walk below yields.
        if (!path.empty() && path.back() == '/') {
            path.pop_back();
            ignored.insert(project + "/" + path);
        }
        if (end == std::string::npos) break;
        at = end + 1;
    }
    // These two go in before the limit is looked at, so a limit of 10 leaves room for eight walked
    // folders.
    std::vector<std::string> folders{project, place.git_dir};
    namespace fs = std::filesystem;
    std::error_code error;
    fs::recursive_directory_iterator walk(project, fs::directory_options::skip_permission_denied, error);
    for (; !error && walk != fs::recursive_directory_iterator() && folders.size() < limit; walk.increment(error)) {
        if (!walk->is_directory(error) || walk->is_symlink(error)) continue;
        const std::string path = walk->path().string();
        if (walk->path().filename() == ".git" || ignored.count(path) != 0) {
            // Skips the whole subtree, not just this folder; without it the walk would spend the
            // limit on ignored build output or git's objects.
            walk.disable_recursion_pending();
            continue;
        }
        folders.push_back(path);
    }
    return folders;
}

}  // namespace orvane
