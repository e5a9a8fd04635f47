#pragma once
#include <gtk/gtk.h>

#include <string>

#include "platform/shell/window_placement.h"

namespace orvane {

// The app's one top-level window. It opens at the size it last had (or the default), never
// larger than the monitor's work area, maximised if it was, and remembers its size and state in
// the user's state folder half a second after they change.
class MainWindow {
public:
    MainWindow();
    GtkWindow* window() const { return window_; }
    // Places `content` in the window and shows it; closing the window ends the main loop.
    void show(GtkWidget* content);

private:
    static gboolean on_configure(GtkWidget* widget, GdkEventConfigure*, gpointer self);
    static gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static gboolean on_settled(gpointer self);
    void changed();

    GtkWindow* window_ = nullptr;
    std::string saved_path_;
    SavedWindow current_;  // the size while not maximised, and whether it is
    std::string saved_text_;  // what the file holds, as far as this run knows
    guint save_timer_ = 0;
};

}  // namespace orvane
