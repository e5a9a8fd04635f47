/*
 * Pins down how embedded pages are looked up, typed and restricted, and which links may leave the
 * app. The file defines embedded_assets() itself with a two-entry table, so find_asset answers
 * from names known here and needs no built page. The checks are tables of inputs and expected
 * results, and a failure prints the input that caused it.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/shell/asset_lookup.h"
#include "platform/shell/link_policy.h"

namespace orvane {
namespace {
const unsigned char kIndex[] = "<html></html>";
const unsigned char kScript[] = "console.log(1)";
// The end pointer leaves out the terminating NUL that sizeof counts: kIndex takes 14 bytes, so its
// range covers the 13 characters of the markup.
const EmbeddedAsset kFixture[] = {
    {"/index.html", kIndex, kIndex + sizeof kIndex - 1},
    {"/assets/app.js", kScript, kScript + sizeof kScript - 1},
};
}  // namespace

// The test binary supplies the embedded set the app would get from the built page.
std::span<const EmbeddedAsset> embedded_assets() { return kFixture; }

namespace {

TEST(PageServing, AnswersOnlyExactEmbeddedNames) {
    // Names are compared as they come: "/assets/../index.html" would normalise to an embedded page
    // and is still refused, as are a different case and an undecoded "%00". Just "/" and the empty
    // request stand for the index.
    const struct {
        const char* request;
        const char* served;  // nullptr: not found
    } cases[] = {
        {"/", "/index.html"},
        {"", "/index.html"},
        {"/index.html", "/index.html"},
        {"/assets/app.js", "/assets/app.js"},
        {"/assets/../index.html", nullptr},
        {"/assets/", nullptr},
        {"/assets/app.js/", nullptr},
        {"/ASSETS/app.js", nullptr},
        {"/etc/passwd", nullptr},
        {"/assets/app.js%00", nullptr},
    };
    for (const auto& c : cases) {
        const EmbeddedAsset* found = find_asset(c.request);
        if (c.served == nullptr) {
            EXPECT_EQ(found, nullptr) << c.request;
        } else {
            // ASSERT rather than EXPECT, because the next line dereferences the result.
            ASSERT_NE(found, nullptr) << c.request;
            EXPECT_STREQ(found->path, c.served);
        }
    }
}

TEST(PageServing, ContentTypesByExtension) {
    EXPECT_STREQ(mime_type_for("/index.html"), "text/html; charset=utf-8");
    EXPECT_STREQ(mime_type_for("/assets/a.js"), "text/javascript; charset=utf-8");
    EXPECT_STREQ(mime_type_for("/assets/a.css"), "text/css; charset=utf-8");
    EXPECT_STREQ(mime_type_for("/assets/f.woff2"), "font/woff2");
    EXPECT_STREQ(mime_type_for("/assets/blob"), "application/octet-stream");
}

TEST(LinkPolicy, OnlyTheFourOutsideSchemesAreOpened) {
    const struct {
        const char* url;
        bool opened;
    } cases[] = {
        {"https://example.com/", true},   {"http://example.com", true},     {"HTTPS://EXAMPLE.COM", true},
        {"mailto:me@example.com", true},  {"tel:+123", true},               {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},   {"orvane://app/index.html", false}, {"ftp://x", false},
        {"https:", false},                {"", false},                      {":https://x", false},
        {"data:text/html,x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_openable_link(c.url), c.opened) << c.url;
}

TEST(PageServing, ThePolicyAllowsMediaFromTheMediaServerOnly) {
    EXPECT_EQ(content_security_policy("http://127.0.0.1:40123"), "media-src http://127.0.0.1:40123");
    // No server: no media at all, rather than a policy that allows everything.
    EXPECT_EQ(content_security_policy(""), "media-src 'none'");
}

}  // namespace
}  // namespace orvane
