#include "platform/gtk/main_window.h"

#include <glib/gstdio.h>

#include <thread>

#include "base/log.h"

namespace orvane {
namespace {

std::string saved_window_path() {
    gchar* path = g_build_filename(g_get_user_state_dir(), "orvane", "window", nullptr);
    std::string result(path);
    g_free(path);
    return result;
}

std::optional<SavedWindow> read_saved_window(const std::string& path) {
    gchar* text = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path.c_str(), &text, &length, nullptr)) return std::nullopt;
    std::optional<SavedWindow> saved = parse_saved_window(std::string_view(text, length));
    g_free(text);
    return saved;
}

// Each write replaces the file whole, and syncs it to disk.
void write_saved_window(const std::string& path, const std::string& text) {
    gchar* folder = g_path_get_dirname(path.c_str());
    g_mkdir_with_parents(folder, 0700);
    g_free(folder);
    GError* error = nullptr;
    if (!g_file_set_contents(path.c_str(), text.c_str(), static_cast<gssize>(text.size()), &error)) {
        log_line(std::string("could not remember the window's size: ") + (error != nullptr ? error->message : "?"));
        if (error != nullptr) g_error_free(error);
    }
}

// The work area of the monitor the window will open on: the primary one, else the first.
GdkRectangle work_area() {
    GdkRectangle area{0, 0, 0, 0};
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display != nullptr ? gdk_display_get_primary_monitor(display) : nullptr;
    if (monitor == nullptr && display != nullptr && gdk_display_get_n_monitors(display) > 0) {
        monitor = gdk_display_get_monitor(display, 0);
    }
    if (monitor != nullptr) gdk_monitor_get_workarea(monitor, &area);
    return area;
}

}  // namespace

MainWindow::MainWindow() : saved_path_(saved_window_path()) {
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window_, "Orvane");
    gtk_window_set_role(window_, "main");
    const GdkRectangle area = work_area();
    const WindowPlacement placement = place_window(read_saved_window(saved_path_), area.width, area.height);
    gtk_window_set_default_size(window_, placement.width, placement.height);
    GdkGeometry hints{};
    hints.min_width = placement.min_width;
    hints.min_height = placement.min_height;
    gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(window_, TRUE);
    if (placement.maximized) gtk_window_maximize(window_);
    current_ = {placement.width, placement.height, placement.maximized};
    saved_text_ = saved_window_text(current_);
    g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(on_state), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
}

void MainWindow::show(GtkWidget* content) {
    gtk_container_add(GTK_CONTAINER(window_), content);
    gtk_widget_show_all(GTK_WIDGET(window_));
    gtk_window_present(window_);
    gtk_widget_grab_focus(content);
}

gboolean MainWindow::on_configure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
    auto* self = static_cast<MainWindow*>(data);
    // A maximised window's size is the screen's; the size to come back to is the one before.
    if (!gtk_window_is_maximized(GTK_WINDOW(widget))) gtk_window_get_size(GTK_WINDOW(widget), &self->current_.width, &self->current_.height);
    self->changed();
    return FALSE;
}

gboolean MainWindow::on_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* self = static_cast<MainWindow*>(data);
    self->current_.maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    self->changed();
    return FALSE;
}

// A drag resizes the window many times a second: the size is written once it has settled.
void MainWindow::changed() {
    if (save_timer_ != 0) g_source_remove(save_timer_);
    save_timer_ = g_timeout_add(500, &MainWindow::on_settled, this);
}

gboolean MainWindow::on_settled(gpointer data) {
    auto* self = static_cast<MainWindow*>(data);
    self->save_timer_ = 0;
    std::string text = saved_window_text(self->current_);
    if (text != self->saved_text_) {
        self->saved_text_ = text;
        // Off the main thread: the sync may wait on the disk.
        std::thread(write_saved_window, self->saved_path_, std::move(text)).detach();
    }
    return G_SOURCE_REMOVE;
}

void MainWindow::on_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<MainWindow*>(data);
    // A change still settling is written now: the app is closing, nothing is left to keep moving.
    if (self->save_timer_ != 0) {
        g_source_remove(self->save_timer_);
        self->save_timer_ = 0;
        const std::string text = saved_window_text(self->current_);
        if (text != self->saved_text_) write_saved_window(self->saved_path_, text);
    }
    gtk_main_quit();
}

}  // namespace orvane
