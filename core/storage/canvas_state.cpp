/*
 * Saves and loads one project's canvas state as opaque text, in the file that state_file_path
 * derives from the project path. Both directions use that same mapping, and neither checks that
 * the text is JSON.
 */
#include "storage/canvas_state.h"

#include <sys/stat.h>

#include "storage/replace_file.h"
#include "storage/state_paths.h"
#include "storage/text_file.h"

namespace orvane {

Reply save_canvas_state(const std::string& project_path, const std::string& state) {
    const PathOutcome file = state_file_path(project_path);
    if (!file.path) return Reply::fail(file.error);
    if (auto error = replace_file_contents(*file.path, state)) return Reply::fail(std::move(*error));
    return Reply::ok();
}

Reply load_canvas_state(const std::string& project_path) {
    const PathOutcome file = state_file_path(project_path);
    if (!file.path) return Reply::fail(file.error);
    struct stat st;
    // Tested before reading, so a project without a file gets an empty success, not a read error.
    if (::stat(file.path->c_str(), &st) != 0) return Reply::ok();  // never saved
    TextOutcome content = read_utf8_file(*file.path);
    if (!content.text) return Reply::fail(std::move(content.error));
    return Reply::ok(Json(std::move(*content.text)));
}

}  // namespace orvane
