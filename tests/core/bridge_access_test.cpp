/*
 * Checks two gates between the web page and the native side. BridgeAccess::admit takes a posted
 * JSON envelope and the URI the view shows, and gives back either the inner message or a refusal
 * text; page_script is the text that carries the key to the page. The navigation tests cover
 * judge_navigation, which sorts a URI into allow, open in the browser or refuse, and the stricter
 * may_be_top_document. Apart from the random keys, the cases are fixed inputs with exact expected
 * results and share no changing state.
 */
#include "platform/shell/bridge_access.h"

#include <gtest/gtest.h>

#include "platform/shell/app_origin.h"
#include "platform/shell/navigation_rules.h"

namespace orvane {
namespace {

const std::string kKey = "3f1c2a9e-5b7d-4c11-8e2f-0a9b8c7d6e5f";
const std::string kPage = "orvane://app/index.html";

// Admission needs three things at once: the app's page in view, the right key and a message beside
// it. Each refused row breaks one of them and expects the text for that one, so a check that
// refuses for another reason fails too.
TEST(BridgeAccess, AdmitsOnlyMessagesWithTheKeyWhileTheAppPageIsShown) {
    const BridgeAccess access(kKey);
    // Posted bare, this object does have a string under "key", so it is refused for a wrong key
    // and not for a missing one. Wrapped in an envelope, the same member must come through unread.
    const Json inner = {{"op", "notify.show"}, {"key", "window-7"}};  // the page's own "key" member
    struct Case {
        const char* what;
        Json posted;
        std::string shown;
        // Empty when the message is to be admitted.
        std::string refusal;
    };
    const Case cases[] = {
        {"the app's page with its key", {{"key", kKey}, {"message", inner}}, kPage, ""},
        {"another file of the app", {{"key", kKey}, {"message", inner}}, "orvane://app/other.html", ""},
        {"no key", {{"message", inner}}, kPage, "the message carries no key"},
        {"the page's message bare", inner, kPage, "the message carries a wrong key"},
        {"a key of another kind", {{"key", 5}, {"message", inner}}, kPage, "the message carries no key"},
        {"a wrong key", {{"key", "3f1c2a9e-5b7d-4c11-8e2f-0a9b8c7d6e50"}, {"message", inner}}, kPage,
         "the message carries a wrong key"},
        {"a key one character short", {{"key", kKey.substr(1)}, {"message", inner}}, kPage,
         "the message carries a wrong key"},
        {"an empty key", {{"key", ""}, {"message", inner}}, kPage, "the message carries a wrong key"},
        {"the key without a message", {{"key", kKey}}, kPage, "the key came without a message"},
        {"not an object", Json::array({kKey}), kPage, "the message carries no key"},
        {"the key, from a web page", {{"key", kKey}, {"message", inner}}, "http://127.0.0.1:8000/index.html",
         "the view does not show the app's page"},
        {"the key, from a lookalike origin", {{"key", kKey}, {"message", inner}}, "orvane://app.evil/index.html",
         "the view does not show the app's page"},
        {"the key, from a data URL", {{"key", kKey}, {"message", inner}}, "data:text/html,hi",
         "the view does not show the app's page"},
        {"the key, with nothing shown", {{"key", kKey}, {"message", inner}}, "", "the view does not show the app's page"},
    };
    for (const Case& c : cases) {
        const BridgeAccess::Admission admission = access.admit(c.posted, c.shown);
        EXPECT_EQ(admission.refusal, c.refusal) << c.what;
        // Exactly one of the two is set: a message without a refusal, or a refusal without a
        // message.
        EXPECT_EQ(admission.message.has_value(), c.refusal.empty()) << c.what;
        // The page's message comes out whole, its own "key" member untouched.
        if (admission.message) {
            EXPECT_EQ(*admission.message, inner) << c.what;
        }
    }
}

TEST(BridgeAccess, WithoutAKeyNothingIsAdmitted) {
    // Braces are needed here: with parentheses the line would declare a function instead of a
    // variable.
    const BridgeAccess access{std::string()};
    EXPECT_EQ(access.admit({{"key", ""}, {"message", {{"cmd", "x"}}}}, kPage).refusal, "the bridge has no key");
}

TEST(BridgeAccess, RandomKeysDifferAndThePageScriptCarriesTheKeyForTheAppsTopFrameOnly) {
    const BridgeAccess first = BridgeAccess::with_random_key();
    const BridgeAccess second = BridgeAccess::with_random_key();
    // The keys are compared through the scripts that embed them; two equal keys would give equal
    // scripts.
    EXPECT_NE(first.page_script(), second.page_script());
    const std::string script = BridgeAccess(kKey).page_script();
    // The quotes are part of the search, so the key must stand in the script as a complete string
    // literal.
    EXPECT_NE(script.find('"' + kKey + '"'), std::string::npos);
    EXPECT_NE(script.find("window.top !== window"), std::string::npos);
    EXPECT_NE(script.find("\"orvane://app\""), std::string::npos);
    EXPECT_NE(script.find("Object.freeze"), std::string::npos);
}

TEST(NavigationRules, OnlyTheAppsPageAndThePdfViewerLoadAndClickedWebLinksGoToTheBrowser) {
    struct Case {
        const char* uri;
        bool gesture;
        NavigationVerdict verdict;
    };
    const Case cases[] = {
        {"orvane://app/index.html", false, NavigationVerdict::allow},
        {"orvane://app/assets/index.js", false, NavigationVerdict::allow},
        {"data:application/pdf;base64,JVBERi0=", false, NavigationVerdict::allow},
        {"DATA:application/PDF;base64,JVBERi0=", false, NavigationVerdict::allow},
        {"webkit-pdfjs-viewer://pdfjs/web/viewer.html", false, NavigationVerdict::allow},
        {"https://example.com/", true, NavigationVerdict::open_in_browser},
        {"HTTP://example.com/", true, NavigationVerdict::open_in_browser},
        {"https://example.com/", false, NavigationVerdict::refuse},
        {"http:", true, NavigationVerdict::refuse},
        {"orvane://app", false, NavigationVerdict::refuse},
        {"orvane://appx/index.html", false, NavigationVerdict::refuse},
        {"orvane://other/index.html", false, NavigationVerdict::refuse},
        {"data:text/html,<script>1</script>", true, NavigationVerdict::refuse},
        {"data:application/pdfx,<html>", false, NavigationVerdict::refuse},
        {"data:application/pdf,%PDF-1.4", false, NavigationVerdict::allow},
        {"blob:orvane://app/3f1c2a9e", true, NavigationVerdict::refuse},
        {"about:srcdoc", false, NavigationVerdict::refuse},
        {"about:blank", false, NavigationVerdict::refuse},
        {"file:///etc/hostname", true, NavigationVerdict::refuse},
        {"javascript:alert(1)", true, NavigationVerdict::refuse},
        {"mailto:a@b.c", true, NavigationVerdict::refuse},
        {"", false, NavigationVerdict::refuse},
    };
    for (const Case& c : cases) EXPECT_EQ(judge_navigation(c.uri, c.gesture), c.verdict) << c.uri;
}

// The PDF data URL and the viewer's page pass judge_navigation above yet are refused here, so they
// may load inside the app's page but not replace it.
TEST(NavigationRules, OnlyTheAppsPageMayBeTheTopDocument) {
    EXPECT_TRUE(may_be_top_document("orvane://app/index.html"));
    for (const char* uri : {"data:application/pdf;base64,JVBERi0=", "webkit-pdfjs-viewer://pdfjs/web/viewer.html",
                            "http://127.0.0.1:1420/", "file:///tmp/x.html", "orvane://app"}) {
        EXPECT_FALSE(may_be_top_document(uri)) << uri;
    }
}

}  // namespace
}  // namespace orvane
