#pragma once
#include <string>
#include <vector>

#include "base/reply.h"

namespace orvane {

// Where a project stands with git: inside a work tree (with its path from the repository's top,
// "" or ending in '/', and the repository's own folder), or why not, in one line.
struct GitPlace {
    bool usable = false;
    std::string reason;
    std::string prefix;
    std::string git_dir;
};

GitPlace find_git_place(const std::string& project);

// {"state": "ok", "entries": [{"path", "mark"[, "from"][, "path_base64"]}]} with paths from the
// project's folder, only those inside it; or {"state": "none", "reason"}. Runs git, so blocks.
Reply git_status(const std::string& project);

// The folders whose changes may change the project's status: the project's own folders that git
// does not ignore (at most `limit`), and the repository's folder. Empty when it is not in a work tree.
std::vector<std::string> git_watched_folders(const std::string& project, size_t limit);

}  // namespace orvane
