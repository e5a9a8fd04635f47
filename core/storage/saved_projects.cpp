/*
 * Lists the projects that have a saved state, most recently used first. One pass over the state
 * folder reads each .json file, takes its project path and time, and merges files that name the
 * same path; the merged list is then sorted and turned into JSON records. Leftover temporary files
 * are cleared during the same pass.
 */
#include "storage/saved_projects.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/log.h"
#include "platform/posix/directory_entries.h"
#include "platform/posix/paths.h"
#include "platform/posix/system_error.h"
#include "storage/canvas_state.h"
#include "storage/replace_file.h"
#include "storage/state_fields.h"
#include "storage/state_paths.h"
#include "storage/text_file.h"

namespace orvane {
namespace {

struct SavedProject {
    std::string path;
    int64_t last_used;
};

// Whole seconds since the epoch of the entry's own modification time; 0 when before the epoch.
bool modified_seconds(int dir_fd, const char* name, int64_t& seconds) {
    struct stat st;
    if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    seconds = st.st_mtim.tv_sec < 0 ? 0 : static_cast<int64_t>(st.st_mtim.tv_sec);
    return true;
}

// Empties `project.path`: the name has to be derived before the path is moved into the record.
// Members are appended straight to the object's storage, with no check for duplicate keys.
Json to_json(SavedProject& project) {
    Json record(Json::value_t::object);
    auto& members = *record.get_ptr<Json::object_t*>();
    std::string name = project_display_name(project.path);
    members.emplace_back("path", std::move(project.path));
    members.emplace_back("name", std::move(name));
    members.emplace_back("last_used", project.last_used);
    return record;
}

}  // namespace

// Trailing slashes are cut first, so "/home/a/demo//" gives "demo". An empty path or one of
// slashes alone gives an empty name.
std::string project_display_name(std::string_view path) {
    const auto last_kept = path.find_last_not_of('/');
    if (last_kept == std::string_view::npos) return {};
    path = path.substr(0, last_kept + 1);
    const auto slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

Reply list_saved_projects() {
    const PathOutcome dir = ensure_state_directory();
    if (!dir.path) return Reply::fail(dir.error);
    std::vector<SavedProject> projects;
    std::unordered_map<std::string, size_t> index_by_path;
    std::string file_path = *dir.path + "/";
    const size_t prefix = file_path.size();
    const auto failure = for_each_directory_entry(*dir.path, [&](const char* name, int dir_fd) -> std::optional<std::string> {
        if (file_extension(name) != "json") {
            // What saves killed mid-way left goes whenever the folder is listed.
            remove_if_abandoned_temporary(dir_fd, name);
            return std::nullopt;
        }
        // Cuts the previous entry's name off again, so one buffer serves the whole listing.
        file_path.resize(prefix);
        file_path.append(name);
        TextOutcome content = read_utf8_file(file_path);
        if (!content.text) {
            // One unreadable file must not hide every other project.
            log_line("skipped state file " + file_path + ": " + content.error);
            return std::nullopt;
        }
        std::optional<StateFields> fields = read_state_fields(*content.text);
        // Without a project path there is nothing to list the file under, so it is passed over
        // without a log line.
        if (!fields || !fields->project_path || fields->project_path->empty()) return std::nullopt;

        int64_t last_used;
        // The time stored in the file wins; the file's modification time only stands in when there
        // is none.
        if (fields->last_used) {
            last_used = *fields->last_used;
        } else if (!modified_seconds(dir_fd, name, last_used)) {
            return system_error_text(errno);
        }

        // The size before the push is the index the new project will get. The key is copied here,
        // since the path is moved away just below. Two files for one path with times 5 and 9 give
        // one project with 9, in either order.
        const auto [seen, fresh] = index_by_path.try_emplace(*fields->project_path, projects.size());
        if (fresh) {
            projects.push_back({std::move(*fields->project_path), last_used});
        } else if (last_used > projects[seen->second].last_used) {
            projects[seen->second].last_used = last_used;  // same path, so only the time changes
        }
        return std::nullopt;
    });
    if (failure) return Reply::fail(*failure);

    // Projects with equal times keep the order in which the folder listing first gave them.
    std::stable_sort(projects.begin(), projects.end(),
                     [](const SavedProject& a, const SavedProject& b) { return a.last_used > b.last_used; });
    Json records = Json::array();
    records.get_ptr<Json::array_t*>()->reserve(projects.size());
    for (SavedProject& project : projects) records.push_back(to_json(project));
    return Reply::ok(std::move(records));
}

}  // namespace orvane
