// Lossy UTF-8 conversion of terminal output and the JSON text of "terminal:data" payloads.
#include <gtest/gtest.h>

#include <string>

#include "base/json.h"
#include "base/text.h"
#include "sessions/terminal_data_payload.h"

namespace orvane {
namespace {

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

struct LossyCase {
    const char* name;
    std::string bytes;
    std::string text;
};

const LossyCase kLossyCases[] = {
    {"empty", "", ""},
    {"ascii with controls", "a\r\n\x1b[0m\x7f", "a\r\n\x1b[0m\x7f"},
    {"two three and four byte characters", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
    {"highest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
    {"stray continuation byte", "a\x80z", "a" + R + "z"},
    {"two stray continuation bytes", "\x80\xBF", R + R},
    {"lead byte at the end, as when a read splits a character", "abc\xC3", "abc" + R},
    {"continuation at the start, the other half of that split", "\xA9xyz", R + "xyz"},
    {"truncated three byte sequence is one subpart", "\xE2\x82", R},
    {"truncated four byte sequence before ascii", "a\xF0\x9F\x98z", "a" + R + "z"},
    {"overlong two byte lead", "\xC0\xAF", R + R},
    {"overlong three byte form", "\xE0\x80\x80", R + R + R},
    {"surrogate", "\xED\xA0\x80", R + R + R},
    {"above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
    {"bytes never used", "\xF5\xFE\xFF", R + R + R},
    {"lead interrupted by another lead", "\xC3\xC3\xA9", R + "\xC3\xA9"},
    {"the standard's mixed example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
     "a" + R + R + R + "b" + R + "c" + R + R + "d"},
    {"embedded zero byte", std::string("a\0b", 3), std::string("a\0b", 3)},
};

class LossyTest : public ::testing::TestWithParam<LossyCase> {};

TEST_P(LossyTest, EachMaximalInvalidSubpartBecomesOneReplacement) {
    const LossyCase& c = GetParam();
    EXPECT_EQ(to_utf8_lossy(c.bytes), c.text);
    EXPECT_TRUE(is_valid_utf8(to_utf8_lossy(c.bytes)));
    EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.text);
}

INSTANTIATE_TEST_SUITE_P(Bytes, LossyTest, ::testing::ValuesIn(kLossyCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n) if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

// What a read's end may cut off: only a well-formed start of a character, never invalid bytes.
TEST(IncompleteTail, IsTheStartOfACharacterThatTheEndCutsShort) {
    const struct {
        std::string bytes;
        size_t tail;
    } cases[] = {
        {"", 0},
        {"abc", 0},
        {"abc\xC3", 1},
        {"a\xE2\x82", 2},
        {"\xE2", 1},
        {"a\xF0\x9F\x98", 3},
        {"\xC3\xA9", 0},                      // whole
        {"\xF0\x9F\x98\x80", 0},              // whole
        {"a\x80", 0},                          // a stray continuation byte is invalid, not cut short
        {"\xE0\x80", 0},                      // overlong: invalid whatever follows
        {"\xED\xA0", 0},                      // a surrogate: invalid whatever follows
        {"\xF5", 0},                           // never used
        {"\xC0", 0},                           // overlong lead
        {"\xC3\xC3", 1},                      // only the last lead can still complete
    };
    for (const auto& c : cases) EXPECT_EQ(incomplete_utf8_tail(c.bytes), c.tail) << testing::PrintToString(c.bytes);
}

TEST(TerminalDataPayload, MatchesTheJsonWriterForEveryEscape) {
    std::string every_ascii;
    for (int b = 0; b < 0x80; ++b) every_ascii.push_back(static_cast<char>(b));
    const std::string samples[] = {"",           "plain",        "quote \" backslash \\ slash /",
                                   every_ascii,  "\xC3\xA9\xF0\x9F\x98\x80" + R,
                                   "\x1b[31mred\x1b[0m\r\n", std::string(9000, '\t')};
    const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
    for (const std::string& data : samples) {
        SCOPED_TRACE(data);
        EXPECT_EQ(terminal_data_payload(id, data), (Json{{"id", id}, {"data", data}}.dump()));
        const Json parsed = Json::parse(terminal_data_payload(id, data));
        EXPECT_EQ(parsed.begin().key(), "id");
        EXPECT_EQ(parsed["data"], data);
    }
}

TEST(TerminalDataPayload, FindsEveryEscapeWhereverItFallsInAWord) {
    // The escaper checks eight bytes at a time: put each escaped byte at every offset of a word,
    // among plain and multi-byte characters, and next to bytes that only look close to it.
    const std::string fillers[] = {"a", "\xC3\xA9", "\x7F", " ", "!", "#", "[", "]"};
    for (const char special : {'\0', '\x1b', '\x1f', '\n', '"', '\\'}) {
        for (const std::string& filler : fillers) {
            for (size_t offset = 0; offset < 17; ++offset) {
                std::string data;
                while (data.size() < offset) data += filler;
                data.push_back(special);
                for (int k = 0; k < 9; ++k) data += filler;
                EXPECT_EQ(terminal_data_payload("x", data), (Json{{"id", "x"}, {"data", data}}.dump()))
                    << "byte " << int(special) << " after " << offset << " filler bytes";
            }
        }
    }
}

}  // namespace
}  // namespace orvane
