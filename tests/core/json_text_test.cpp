/*
 * Checks JSON text in both directions: writing a value with to_json_text and its needs_no_escaping
 * test, and reading a message with parse_json_message under a nesting limit of 256. Small builders
 * make texts of a chosen depth or width, and a table pairs each text with the refusal it must get,
 * or with none. The last test sends the same kind of deep text through a child process, where a
 * second reply shows that the first request did not end it.
 */
#include <gtest/gtest.h>

#include "base/json_text.h"
#include "headless_child.h"

namespace orvane {
namespace {

// The fast path must give exactly what the general serialiser gives.
TEST(JsonText, MatchesTheSerialiserForEveryKindOfValue) {
    const Json cases[] = {
        "",
        "plain ASCII with spaces 0123456789+/=",
        "quote \" inside",
        "back\\slash",
        "line\nbreak and \t tab and \x01 control",
        "caf\xC3\xA9",
        std::string(10000, 'A') + "\"",
        nullptr,
        42,
        Json::array({1, "two", nullptr}),
        Json{{"id", "x"}, {"data", "y\r\n"}},
    };
    for (const Json& value : cases) {
        EXPECT_EQ(to_json_text(value), value.dump()) << value.dump();
    }
}

TEST(JsonText, InvalidUtf8IsReplacedNotThrown) {
    // The literal is split before b because a hex escape takes in as many hex digits as follow,
    // and b is one. The lone FF byte comes out as the three bytes of U+FFFD.
    EXPECT_EQ(to_json_text(Json(std::string("a\xFF" "b"))), "\"a\xEF\xBF\xBD" "b\"");
}

TEST(JsonText, PlainStringsAreRecognisedAcrossBlockBoundaries) {
    std::string text(4096 * 2 + 7, 'x');
    EXPECT_TRUE(needs_no_escaping(text));
    // Index 8195 lies in the 7-byte tail after two runs of 4096, so a scan that stopped at whole
    // blocks would miss it. DEL counts as not plain here, although JSON does not require it to be
    // escaped.
    text[4096 * 2 + 3] = '\x7F';
    EXPECT_FALSE(needs_no_escaping(text));
}

std::string nested_arrays(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A depth of 2 gives {"a":{"a":1}}; the innermost value is a number, so it adds no level.
std::string nested_objects(size_t depth) {
    std::string text;
    for (size_t i = 0; i < depth; ++i) text += R"({"a":)";
    text += "1";
    return text + std::string(depth, '}');
}

std::string many_siblings(size_t count) {
    std::string items = "[1]";
    for (size_t i = 1; i < count; ++i) items += ",[1]";
    return items;
}

struct DepthCase {
    const char* name;
    std::string text;
    const char* refusal;  // nullptr: parsed
};

// Depth counts open brackets of both kinds: one object around 256 arrays makes 257. The 300
// siblings reach only level 2, and the unclosed text is refused for its depth, not its syntax.
const DepthCase kDepthCases[] = {
    {"arrays_255_deep", nested_arrays(255), nullptr},
    {"arrays_256_deep", nested_arrays(256), nullptr},
    {"arrays_257_deep", nested_arrays(257), "message nested deeper than 256 levels"},
    {"arrays_100000_deep", nested_arrays(100000), "message nested deeper than 256 levels"},
    {"objects_256_deep", nested_objects(256), nullptr},
    {"objects_257_deep", nested_objects(257), "message nested deeper than 256 levels"},
    {"mixed_257_deep", "{\"x\":" + nested_arrays(256) + "}", "message nested deeper than 256 levels"},
    {"unclosed_257_deep", std::string(257, '['), "message nested deeper than 256 levels"},
    {"siblings_do_not_add_up", "[" + many_siblings(300) + "]", nullptr},
    {"brackets_inside_strings_do_not_count", "[\"" + std::string(1000, '[') + "\\\"" + std::string(1000, '{') + "\"]",
     nullptr},
    {"not_json", "[1,", "message is not valid JSON"},
};

class DepthTest : public ::testing::TestWithParam<DepthCase> {};

TEST_P(DepthTest, RefusesNestingDeeperThan256BeforeBuildingTheValue) {
    const DepthCase& c = GetParam();
    const ParsedJson parsed = parse_json_message(c.text);
    if (c.refusal == nullptr) {
        ASSERT_TRUE(parsed.value) << parsed.error;
        EXPECT_EQ(parsed.value->dump(), Json::parse(c.text).dump());
    } else {
        EXPECT_FALSE(parsed.value);
        EXPECT_EQ(parsed.error, c.refusal);
    }
}

INSTANTIATE_TEST_SUITE_P(Messages, DepthTest, ::testing::ValuesIn(kDepthCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Arguments nested 100000 deep once overflowed the stack of the process while being copied.
TEST(HeadlessInput, DeeplyNestedArgumentsAreRefusedAndTheProcessStaysUp) {
    // The message object and its args add two levels to the 100000 arrays.
    const std::string deep = R"({"cmd":"default_root","args":{"x":)" + nested_arrays(100000) + "}}";
    const auto replies = fs_testing::run_headless({deep, R"({"cmd":"list_dir","args":{"path":5}})"});
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0], R"({"err":"message nested deeper than 256 levels"})");
    EXPECT_NE(replies[1].find(R"({"err":"invalid args `path` for command `list_dir`)"), std::string::npos) << replies[1];
}

}  // namespace
}  // namespace orvane
