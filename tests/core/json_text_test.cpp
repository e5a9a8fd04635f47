#include <gtest/gtest.h>

#include "app/json_text.h"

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
    EXPECT_EQ(to_json_text(Json(std::string("a\xFF" "b"))), "\"a\xEF\xBF\xBD" "b\"");
}

TEST(JsonText, PlainStringsAreRecognisedAcrossBlockBoundaries) {
    std::string text(4096 * 2 + 7, 'x');
    EXPECT_TRUE(needs_no_escaping(text));
    text[4096 * 2 + 3] = '\x7F';
    EXPECT_FALSE(needs_no_escaping(text));
}

}  // namespace
}  // namespace orvane
