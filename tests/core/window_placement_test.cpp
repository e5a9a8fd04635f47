/*
 * Checks the arithmetic that turns a saved window size and a monitor's work area into an opening
 * size, and the text form in which that size is kept. The two halves meet in SavedWindow: parsing
 * yields one or nothing, and placement takes that optional as it is, so rejected text leads to the
 * default size.
 */
#include "platform/shell/window_placement.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(WindowPlacement, OpensAtTheSavedOrDefaultSizeButNeverLargerThanTheWorkArea) {
    struct Case {
        const char* what;
        std::optional<SavedWindow> saved;
        int work_width, work_height;
        // Filled by position: width, height, minimum width, minimum height, maximized.
        WindowPlacement expected;
    };
    // The minimum shrinks with the work area too: 960 × 510 caps both the 1400 × 900 default and
    // the 1100 × 700 minimum. A work area of 0 × 0 caps nothing.
    const Case cases[] = {
        {"first start on a large screen", std::nullopt, 1920, 1050, {1400, 900, 1100, 700, false}},
        {"first start at 200 % on 1920 × 1080", std::nullopt, 960, 510, {960, 510, 960, 510, false}},
        {"first start on a 1366 × 768 laptop", std::nullopt, 1366, 740, {1366, 740, 1100, 700, false}},
        {"saved size", SavedWindow{1200, 800, false}, 1920, 1050, {1200, 800, 1100, 700, false}},
        {"saved size from a larger screen", SavedWindow{2400, 1400, false}, 1920, 1050, {1920, 1050, 1100, 700, false}},
        {"saved below the minimum", SavedWindow{300, 250, false}, 1920, 1050, {1100, 700, 1100, 700, false}},
        {"saved maximised", SavedWindow{1200, 800, true}, 1920, 1050, {1200, 800, 1100, 700, true}},
        {"a monitor with no work area", std::nullopt, 0, 0, {1400, 900, 1100, 700, false}},
    };
    for (const Case& c : cases) {
        const WindowPlacement got = place_window(c.saved, c.work_width, c.work_height);
        EXPECT_EQ(got.width, c.expected.width) << c.what;
        EXPECT_EQ(got.height, c.expected.height) << c.what;
        EXPECT_EQ(got.min_width, c.expected.min_width) << c.what;
        EXPECT_EQ(got.min_height, c.expected.min_height) << c.what;
        EXPECT_EQ(got.maximized, c.expected.maximized) << c.what;
    }
}

TEST(WindowPlacement, SavedTextRoundTripsAndAnythingBrokenReadsAsNothingSaved) {
    const SavedWindow window{1234, 777, true};
    const std::optional<SavedWindow> read = parse_saved_window(saved_window_text(window));
    // Stops the test here on a failed parse, since the lines below dereference the optional.
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->width, 1234);
    EXPECT_EQ(read->height, 777);
    EXPECT_TRUE(read->maximized);
    // This text also has no maximized line, so that key is optional, while width and height are
    // required.
    EXPECT_TRUE(parse_saved_window("width=900\nheight=600\nfuture=1\n").has_value()) << "unknown keys are skipped";
    // 99999999999 does not fit a 32-bit int, and a width of 100 is a well-formed number refused
    // for its size.
    for (const char* broken : {"", "width=900\n", "width=900\nheight=\n", "width=9x\nheight=600\n",
                               "width=-900\nheight=600\n", "width=99999999999\nheight=600\n",
                               "width=900\nheight=600\nmaximized=yes\n", "garbage", "width=100\nheight=600\n"}) {
        EXPECT_FALSE(parse_saved_window(broken).has_value()) << broken;
    }
}

}  // namespace
}  // namespace orvane
