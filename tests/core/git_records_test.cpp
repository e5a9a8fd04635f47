// Reading `git status --porcelain=v2 -z` records into the marks the file tree shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "git/git_records.h"

namespace orvane {
namespace {

using namespace std::string_literals;

// What one record should turn into; from stays empty unless the row is a rename or a copy, the two
// kinds that carry a second path.
struct Expected {
    std::string path;
    std::string from;
    GitMark mark;
};

// Each listing is a std::string built with the s suffix, because records end in a NUL byte and a
// plain literal converted to a string would stop at the first one. A rename spans two NUL-ended
// pieces, new path first: "R100 new name.c", then "old name.c". A malformed or unknown record ends
// the reading, so the good "? a" after it is not returned, while records before a cut-off one are
// kept.
TEST(GitRecords, EachKindOfRecordGivesItsMark) {
    // Three file modes and two object names, which sit between the submodule field and the path in
    // a kind 1 record; kind 2 rows put a score such as R100 after them.
    const std::string hashes = "100644 100644 100644 aaaa bbbb ";
    const struct {
        const char* what;
        std::string listing;
        std::vector<Expected> marks;
    } cases[] = {
        {"modified in the work tree", "1 .M N... " + hashes + "src/a.c\0"s, {{"src/a.c", "", GitMark::modified}}},
        {"staged", "1 M. N... " + hashes + "a.c\0"s, {{"a.c", "", GitMark::modified}}},
        {"staged and modified again", "1 MM N... " + hashes + "a.c\0"s, {{"a.c", "", GitMark::modified}}},
        {"type changed", "1 .T N... " + hashes + "link\0"s, {{"link", "", GitMark::modified}}},
        {"added", "1 A. N... " + hashes + "new.c\0"s, {{"new.c", "", GitMark::added}}},
        {"added then modified", "1 AM N... " + hashes + "new.c\0"s, {{"new.c", "", GitMark::added}}},
        {"deleted in the work tree", "1 .D N... " + hashes + "gone.c\0"s, {{"gone.c", "", GitMark::deleted}}},
        {"deletion staged", "1 D. N... " + hashes + "gone.c\0"s, {{"gone.c", "", GitMark::deleted}}},
        {"added then deleted in the work tree", "1 AD N... " + hashes + "x\0"s, {{"x", "", GitMark::deleted}}},
        {"renamed", "2 R. N... " + hashes + "R100 new name.c\0old name.c\0"s, {{"new name.c", "old name.c", GitMark::renamed}}},
        {"copied", "2 C. N... " + hashes + "C75 copy.c\0orig.c\0"s, {{"copy.c", "orig.c", GitMark::added}}},
        {"conflicted", "u UU N... 100644 100644 100644 100644 h1 h2 h3 both.c\0"s, {{"both.c", "", GitMark::conflicted}}},
        {"conflict added by both", "u AA N... 100644 100644 100644 100644 h1 h2 h3 b.c\0"s, {{"b.c", "", GitMark::conflicted}}},
        {"untracked file", "? notes.txt\0"s, {{"notes.txt", "", GitMark::untracked}}},
        {"untracked folder", "? build/\0"s, {{"build/", "", GitMark::untracked}}},
        {"ignored is left out", "! build/\0"s, {}},
        {"header lines are left out", "# branch.oid abc\0? a\0"s, {{"a", "", GitMark::untracked}}},
        {"submodule with a new commit", "1 .M SC.. 160000 160000 160000 aaaa bbbb lib/sub\0"s, {{"lib/sub", "", GitMark::modified}}},
        {"submodule with changed content", "1 .M S.M. 160000 160000 160000 aaaa bbbb lib/sub\0"s, {{"lib/sub", "", GitMark::modified}}},
        {"name with spaces", "1 .M N... " + hashes + "my dir/a b.c\0"s, {{"my dir/a b.c", "", GitMark::modified}}},
        {"name with a newline", "? line\nbreak.txt\0"s, {{"line\nbreak.txt", "", GitMark::untracked}}},
        {"name that is not UTF-8", "1 .M N... " + hashes + "caf\xE9.txt\0"s, {{"caf\xE9.txt", "", GitMark::modified}}},
        {"several", "? u\0"s + "1 .M N... " + hashes + "m\0"s, {{"u", "", GitMark::untracked}, {"m", "", GitMark::modified}}},
        {"empty", "", {}},
        {"cut short: the last record has no end", "? a\0? b"s, {{"a", "", GitMark::untracked}}},
        {"a rename without its old name ends the listing", "2 R. N... " + hashes + "R100 new.c"s, {}},
        {"too few fields", "1 .M N... 100644\0? a\0"s, {}},
        {"unknown kind", "x what\0? a\0"s, {}},
    };
    // Rows are independent, since the parser gets a fresh listing each time and nothing carries
    // over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<GitRecord> records = parse_status_records(c.listing);
        // This has to be an ASSERT: with differing sizes the loop below would index past the end
        // of c.marks.
        ASSERT_EQ(records.size(), c.marks.size());
        for (size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].path, c.marks[i].path);
            EXPECT_EQ(records[i].from, c.marks[i].from);
            // With std::string on one side the marks are compared as text, and a failure prints
            // their names instead of enum numbers.
            EXPECT_EQ(git_mark_name(records[i].mark), std::string(git_mark_name(c.marks[i].mark)));
        }
    }
}

}  // namespace
}  // namespace orvane
