#pragma once
#include <memory>
#include <string>

#include "platform/gtk/page_bridge.h"

namespace orvane {

// The native window that hosts the page: one GTK window with a WebKit view, the page served
// from the embedded files, the command bridge and the event channel. Its parts each do one
// job: the bridge (PageBridge), the shell's own operations (ShellOps), what the view may load
// (navigation guard), recovery from a lost page (PageRecovery), WebDriver (automation) and the
// window itself (MainWindow).
class WindowShell {
public:
    using CommandHandler = PageBridge::CommandHandler;
    using PlacementTest = PageBridge::PlacementTest;
    using StartupHook = std::function<std::string()>;  // returns an error message, empty on success
    // Runs on a worker thread when the page's web process has ended (crashed, killed, out of
    // memory); the page is loaded afresh once it returns.
    using PageLostHook = std::function<void()>;

    WindowShell();
    ~WindowShell();

    void register_link_opener();
    void set_startup_hook(StartupHook hook);
    // Starts the global-shortcut service; meant to be called from the start-up hook.
    std::string register_global_shortcuts();
    void set_command_handler(CommandHandler handler, PlacementTest placement);
    void set_page_lost_hook(PageLostHook hook);
    // The only origin the page may play media from; call before run().
    void set_media_origin(std::string origin);
    // Builds the window, loads the page and runs the event loop until the window closes.
    // Returns an error message when the application could not start or run.
    std::string run();

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace orvane
