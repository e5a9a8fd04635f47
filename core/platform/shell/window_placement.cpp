/*
 * Keeps the window's size between starts as key=value text and turns it into a size that fits the
 * current monitor. parse_saved_window() checks the text as a whole, and one bad known value
 * discards all of it. place_window() then fits the result, or the defaults, to the work area.
 */
#include "platform/shell/window_placement.h"

#include <algorithm>
#include <charconv>

namespace orvane {
namespace {

constexpr int kWidth = 1400, kHeight = 900, kMinWidth = 1100, kMinHeight = 700;
// Smaller than this is no use, whatever a file says.
constexpr int kSmallest = 200;
// Both the largest saved size accepted and the limit used when no work area is reported.
constexpr int kLargest = 100000;

std::optional<int> whole_number(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number: "12px" stops early, and empty or overflowing text sets the
    // error.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

WindowPlacement place_window(const std::optional<SavedWindow>& saved, int work_width, int work_height) {
    // A monitor that reports no work area does not limit the window.
    if (work_width <= 0) work_width = kLargest;
    if (work_height <= 0) work_height = kLargest;
    WindowPlacement placement;
    placement.width = std::min(saved ? saved->width : kWidth, work_width);
    placement.height = std::min(saved ? saved->height : kHeight, work_height);
    placement.min_width = std::min(kMinWidth, work_width);
    placement.min_height = std::min(kMinHeight, work_height);
    // The minimum was capped to the work area above, so raising to it cannot push the window past
    // the screen. A saved 800 × 500 on 1920 × 1080 opens at 1100 × 700; on a 1000 × 600 screen
    // everything becomes 1000 × 600.
    placement.width = std::max(placement.width, placement.min_width);
    placement.height = std::max(placement.height, placement.min_height);
    placement.maximized = saved && saved->maximized;
    return placement;
}

std::optional<SavedWindow> parse_saved_window(std::string_view text) {
    SavedWindow window;
    bool has_width = false, has_height = false;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // Without a final newline the rest is the last line, and emptying the text ends the loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty()) continue;
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) return std::nullopt;
        const std::string_view key = line.substr(0, equals), value = line.substr(equals + 1);
        if (key == "width" || key == "height") {
            const std::optional<int> number = whole_number(value);
            if (!number || *number < kSmallest || *number > kLargest) return std::nullopt;
            (key == "width" ? window.width : window.height) = *number;
            (key == "width" ? has_width : has_height) = true;
        } else if (key == "maximized") {
            if (value != "true" && value != "false") return std::nullopt;
            window.maximized = value == "true";
        }
    }
    // Both sizes are required, but a missing "maximized" stays false. Unknown keys are skipped,
    // and a repeated key keeps its last value.
    if (!has_width || !has_height) return std::nullopt;
    return window;
}

std::string saved_window_text(const SavedWindow& window) {
    return "width=" + std::to_string(window.width) + "\nheight=" + std::to_string(window.height) +
           "\nmaximized=" + (window.maximized ? "true" : "false") + "\n";
}

}  // namespace orvane
