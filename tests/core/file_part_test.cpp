// Reading the start or the end of a file of any size: whole characters at the cuts, the file's
// size beside the text, and the same refusals as the whole-file reads.
#include <gtest/gtest.h>

#include <filesystem>

#include "files/file_commands.h"
#include "temp_home.h"

namespace orvane {
namespace {

using fs_testing::write_bytes;

// Each test writes a file under the temporary root, asks read_file_part for its start or its end,
// and checks the text along with the size, the offset and the UTF-8 flag. The table covers cuts
// around multi-byte characters; the tests after it cover the default limit, the refusals and
// devices. The offset tells where the asked range begins, which can lie before the first character
// returned.
class FilePartTest : public fs_testing::TempHomeTest {
protected:
    // Each call writes the same path, so a test has one such file at a time.
    std::string file(const std::string& bytes) {
        const std::string path = root_ + "/f";
        write_bytes(path, bytes);
        return path;
    }
};

// `name` becomes the test's suffix, so it may hold just letters, digits and underscores.
struct PartCase {
    const char* name;
    std::string bytes;
    uint64_t max_bytes;
    bool from_end;
    std::string text;
    // Counted before partial characters are dropped: the last 4 of the 5 bytes E2 82 AC 'a' 'b'
    // start at offset 1, although the text "ab" starts at byte 3.
    uint64_t offset;
    // False when bad bytes were replaced. A character split by the limit is dropped and leaves
    // this true, but one cut short by the file's real end counts as bad.
    bool utf8;
};

// "é" is C3 A9 and "€" is E2 82 AC: cuts that fall inside them.
const PartCase kPartCases[] = {
    {"whole_file_within_the_limit", "abc", 10, false, "abc", 0, true},
    {"whole_file_from_the_end_within_the_limit", "abc", 10, true, "abc", 0, true},
    {"start_of_a_larger_file", "abcdef", 3, false, "abc", 0, true},
    {"end_of_a_larger_file", "abcdef", 3, true, "def", 3, true},
    {"start_cut_inside_a_character_drops_its_first_bytes", "ab\xE2\x82\xAC", 4, false, "ab", 0, true},
    {"end_cut_inside_a_character_drops_its_last_bytes", "\xE2\x82\xAC" "ab", 4, true, "ab", 1, true},
    {"end_cut_after_a_whole_character_keeps_it", "x\xC3\xA9z", 3, true, "\xC3\xA9z", 1, true},
    {"start_cut_after_a_whole_character_keeps_it", "\xC3\xA9zz", 2, false, "\xC3\xA9", 0, true},
    {"bad_bytes_inside_are_replaced_and_reported", "a\xFF" "bcd", 3, false, "a\xEF\xBF\xBD" "b", 0, false},
    {"a_truncated_character_at_the_true_end_is_bad", "ab\xE2\x82", 10, false, "ab\xEF\xBF\xBD", 0, false},
    {"nul_bytes_are_kept_for_the_caller_to_judge", std::string("a\0b", 3), 10, false, std::string("a\0b", 3), 0, true},
    {"empty_file", "", 10, true, "", 0, true},
    {"zero_bytes_asked", "abc", 0, true, "", 3, true},
};

class PartTest : public FilePartTest, public ::testing::WithParamInterface<PartCase> {};

TEST_P(PartTest, ReadsTheAskedEndInWholeCharacters) {
    const PartCase& c = GetParam();
    const Reply reply = read_file_part(file(c.bytes), c.max_bytes, c.from_end);
    ASSERT_TRUE(reply.is_ok()) << reply.error();
    const Json& part = reply.value();
    EXPECT_EQ(part["text"], Json(c.text));
    // The size is that of the whole file, not of the part returned.
    EXPECT_EQ(part["size"], c.bytes.size());
    EXPECT_EQ(part["offset"], c.offset);
    EXPECT_EQ(part["utf8"], c.utf8);
}

INSTANTIATE_TEST_SUITE_P(Files, PartTest, ::testing::ValuesIn(kPartCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FilePartTest, TheTailOfAFileOverTheWholeReadLimitIsItsLastBytes) {
    // Larger than the 2000000 bytes that both reads take by default, so the whole read refuses it
    // while the part read returns the last 2000000.
    std::string bytes(2500000, 'a');
    bytes.replace(bytes.size() - 4, 4, "LAST");
    const std::string path = file(bytes);
    ASSERT_FALSE(read_file_text(path, std::nullopt).is_ok());
    const Reply tail = read_file_part(path, std::nullopt, true);
    ASSERT_TRUE(tail.is_ok()) << tail.error();
    const auto& text = tail.value()["text"].get_ref<const std::string&>();
    EXPECT_EQ(text.size(), 2000000u);
    EXPECT_EQ(text.substr(text.size() - 4), "LAST");
    EXPECT_EQ(tail.value()["size"], 2500000u);
}

// The last case is one byte over the largest maxBytes. It is refused for the request itself,
// although the file has just three bytes.
TEST_F(FilePartTest, RefusesWhatTheWholeReadsRefuse) {
    std::filesystem::create_directories(root_ + "/folder");
    const struct {
        std::string path;
        std::optional<uint64_t> max_bytes;
        const char* message;
    } cases[] = {
        {root_ + "/folder", 10, "Path is a directory"},
        {root_ + "/missing", 10, "No such file or directory (os error 2)"},
        {file("abc"), 2000001, "maxBytes may be at most 2000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Reply reply = read_file_part(c.path, c.max_bytes, true);
        ASSERT_FALSE(reply.is_ok());
        EXPECT_EQ(reply.error(), c.message);
    }
}

// /dev/zero has no end to count back from, so both directions give the same 16 bytes, and the size
// is the number of bytes read.
TEST_F(FilePartTest, ADeviceIsReadOnlyFromItsStartUpToTheLimit) {
    for (const bool from_end : {false, true}) {
        const Reply reply = read_file_part("/dev/zero", 16, from_end);
        ASSERT_TRUE(reply.is_ok()) << reply.error();
        EXPECT_EQ(reply.value()["text"], Json(std::string(16, '\0')));
        EXPECT_EQ(reply.value()["size"], 16u);
    }
}

}  // namespace
}  // namespace orvane
