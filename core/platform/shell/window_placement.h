#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The main window's size and state across starts, in logical pixels.
struct SavedWindow {
    int width = 0;
    int height = 0;
    bool maximized = false;
};

struct WindowPlacement {
    int width = 0;
    int height = 0;
    int min_width = 0;
    int min_height = 0;
    bool maximized = false;
};

// The size to open at: the saved size, else 1400 × 900, never larger than the monitor's work
// area (a large window on a small or scaled screen could not be seen whole), and a minimum no
// larger than the work area either.
WindowPlacement place_window(const std::optional<SavedWindow>& saved, int work_width, int work_height);

// The saved text: "width=…", "height=…" and "maximized=true|false", one per line. Anything
// unreadable (a broken or hand-edited file) reads as nothing saved.
std::optional<SavedWindow> parse_saved_window(std::string_view text);
std::string saved_window_text(const SavedWindow& window);

}  // namespace orvane
