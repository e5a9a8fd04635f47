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

// The fields of git's `-z` output, each ended by a NUL, read one at a time.
class NulFields {
public:
    explicit NulFields(std::string_view listing) : listing_(listing) {}

    // The next whole field; false when none is left (a tail without its NUL is no field).
    bool next(std::string_view& field) {
        const size_t end = listing_.find('\0', at_);
        if (end == std::string_view::npos) return false;
        field = listing_.substr(at_, end - at_);
        at_ = end + 1;
        return true;
    }

private:
    std::string_view listing_;
    size_t at_ = 0;
};

// The records of `git status --porcelain=v2 -z`. Ignored paths and header lines are left out;
// a record that cannot be read ends the listing rather than being guessed at.
std::vector<GitRecord> parse_status_records(std::string_view listing);

}  // namespace orvane
