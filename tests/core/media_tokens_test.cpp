// Tokens for the media server: one per grant, each maps to its own path until it is dropped.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "files/media_tokens.h"

namespace orvane {
namespace {

TEST(MediaTokens, EachGrantIsItsOwnUnguessableTokenUntilDropped) {
    MediaTokens tokens;
    const auto first = tokens.grant("/videos/a.mp4");
    const auto second = tokens.grant("/videos/a.mp4");  // a second window on the same file
    const auto other = tokens.grant("/videos/b.webm");
    ASSERT_TRUE(first.token && second.token && other.token);
    for (const std::string& token : {*first.token, *second.token, *other.token}) {
        // Each random byte is written as two hex digits, so the text is twice as long as the byte
        // count.
        EXPECT_EQ(token.size(), 2 * MediaTokens::kTokenBytes);
        EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    }
    // The parentheses around the set keep the preprocessor from splitting the macro's arguments at
    // the commas inside the braces.
    EXPECT_EQ((std::set<std::string>{*first.token, *second.token, *other.token}).size(), 3u);
    EXPECT_EQ(tokens.path_for(*first.token), "/videos/a.mp4");
    EXPECT_EQ(tokens.path_for(*other.token), "/videos/b.webm");

    EXPECT_TRUE(tokens.revoke(*first.token));
    EXPECT_EQ(tokens.path_for(*first.token), std::nullopt);
    EXPECT_EQ(tokens.path_for(*second.token), "/videos/a.mp4");  // the other window plays on
    // The result tells whether a token was actually dropped, so a second revoke and an unknown
    // token both give false without failing.
    EXPECT_FALSE(tokens.revoke(*first.token));
    EXPECT_FALSE(tokens.revoke("never-given"));
}

TEST(MediaTokens, ALostPageDropsEveryToken) {
    MediaTokens tokens;
    const auto first = tokens.grant("/a.mp4");
    const auto second = tokens.grant("/b.mp4");
    // Empties the store but leaves it usable: the grant below works as before.
    tokens.revoke_all();
    EXPECT_EQ(tokens.path_for(*first.token), std::nullopt);
    EXPECT_EQ(tokens.path_for(*second.token), std::nullopt);
    const auto later = tokens.grant("/a.mp4");  // the reloaded page's windows ask anew
    EXPECT_EQ(tokens.path_for(*later.token), "/a.mp4");
}

TEST(MediaTokens, LookupsMatchTheWholeTokenOnly) {
    // The injected source fixes the token, so near misses can be written out: empty, one character
    // short, one too many, upper case, and a trailing slash. A lookup by prefix or without regard
    // to case would accept some of them.
    MediaTokens tokens([] { return std::optional<std::string>("0123456789abcdef0123456789abcdef"); });
    const auto grant = tokens.grant("/a.mp4");
    ASSERT_TRUE(grant.token);
    for (const char* near : {"", "0123456789abcdef0123456789abcde", "0123456789abcdef0123456789abcdef0",
                             "0123456789ABCDEF0123456789ABCDEF", "0123456789abcdef0123456789abcdef/"}) {
        EXPECT_EQ(tokens.path_for(near), std::nullopt) << near;
    }
}

TEST(MediaTokens, AFailingOrRepeatingRandomSourceGrantsNothing) {
    // A source without a value must produce an error text and no token.
    MediaTokens broken([] { return std::optional<std::string>(); });
    const auto none = broken.grant("/a.mp4");
    EXPECT_FALSE(none.token);
    EXPECT_FALSE(none.error.empty());

    MediaTokens repeating([] { return std::optional<std::string>("same"); });
    ASSERT_TRUE(repeating.grant("/a.mp4").token);
    // The source gives "same" again. Storing it a second time would point the first window's token
    // at /b.mp4, so the grant is refused instead.
    const auto repeat = repeating.grant("/b.mp4");
    EXPECT_FALSE(repeat.token);
    EXPECT_EQ(repeating.path_for("same"), "/a.mp4");  // the first window keeps its own file
}

}  // namespace
}  // namespace orvane
