#include "git/git_records.h"

namespace orvane {
namespace {

// The path of a record whose first `fields` fields, space-separated, come before it: a path may
// itself hold spaces.
bool path_after_fields(std::string_view record, int fields, std::string_view& path) {
    size_t at = 0;
    for (int i = 0; i < fields; ++i) {
        at = record.find(' ', at);
        if (at == std::string_view::npos) return false;
        ++at;
    }
    path = record.substr(at);
    return !path.empty();
}

// An entry changed in the index (X) or the work tree (Y), or a submodule: a deletion on either
// side shows as deleted, a path new to the index as added, anything else as modified.
GitMark ordinary_mark(char x, char y) {
    if (x == 'D' || y == 'D') return GitMark::deleted;
    if (x == 'A') return GitMark::added;
    return GitMark::modified;
}

}  // namespace

const char* git_mark_name(GitMark mark) {
    switch (mark) {
        case GitMark::modified: return "modified";
        case GitMark::added: return "added";
        case GitMark::deleted: return "deleted";
        case GitMark::renamed: return "renamed";
        case GitMark::untracked: return "untracked";
        case GitMark::conflicted: return "conflicted";
    }
    return "modified";
}

std::vector<GitRecord> parse_status_records(std::string_view listing) {
    std::vector<GitRecord> records;
    NulFields fields(listing);
    std::string_view record;
    while (fields.next(record)) {
        if (record.size() < 2 || record[1] != ' ') return records;
        std::string_view path;
        switch (record[0]) {
            case '1':
                if (record.size() < 4 || !path_after_fields(record, 8, path)) return records;
                records.push_back({std::string(path), {}, ordinary_mark(record[2], record[3])});
                break;
            case '2': {
                std::string_view from;
                if (record.size() < 4 || !path_after_fields(record, 9, path) || !fields.next(from)) return records;
                const GitMark mark = record[2] == 'C' || record[3] == 'C' ? GitMark::added : GitMark::renamed;
                records.push_back({std::string(path), std::string(from), mark});
                break;
            }
            case 'u':
                if (!path_after_fields(record, 10, path)) return records;
                records.push_back({std::string(path), {}, GitMark::conflicted});
                break;
            case '?':
                records.push_back({std::string(record.substr(2)), {}, GitMark::untracked});
                break;
            case '!':
            case '#':
                break;
            default:
                return records;
        }
    }
    return records;
}

}  // namespace orvane
