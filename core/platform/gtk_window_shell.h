#pragma once
#include <functional>
#include <memory>
#include <string>

#include "base/command_thread.h"
#include "base/event_sink.h"
#include "base/json.h"
#include "base/reply.h"

namespace orvane {

// The native window that hosts the page: one GTK window with a WebKit view, the page
// served from the embedded files, the command bridge and the event channel.
class WindowShell {
public:
    using CommandHandler = std::function<Reply(const std::string& name, const Json& args, EventSink& events)>;
    // Where each command runs; those on workers are answered when done. Main-thread commands run
    // one at a time in the order the page sent them, and so do the ordered worker's.
    using PlacementTest = std::function<CommandThread(const std::string& name)>;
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
    // Builds the window, loads the page and runs the event loop until the window closes.
    // Returns an error message when the application could not start or run.
    std::string run();

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace orvane
