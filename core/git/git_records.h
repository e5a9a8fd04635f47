#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// How a path differs from the last commit, as the file tree marks it.
enum class GitMark { modified, added, deleted, renamed, untracked, conflicted };

const char* git_mark_name(GitMark mark);

struct GitRecord {
    std::string path;  // from the repository's top, as bytes; an untracked folder ends in '/'
    std::string from;  // a rename's old path, else empty
    GitMark mark;
};

// The records of `git status --porcelain=v2 -z`. Ignored paths and header lines are left out;
// a record that cannot be read ends the listing rather than being guessed at.
std::vector<GitRecord> parse_status_records(std::string_view listing);

}  // namespace orvane
