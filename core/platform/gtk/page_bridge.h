#pragma once
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "base/command_thread.h"
#include "base/event_sink.h"
#include "base/json.h"
#include "base/reply.h"
#include "platform/shell/bridge_access.h"
#include "platform/gtk/worker_pool.h"

namespace orvane {

class EventChannel;
class ShellOps;

// The command bridge between the page and the core: the command channel ({cmd, args}) and the
// shell channel (event pulls and the shell's own operations), both answered through WebKit's
// message replies. Only the app's own page in its top frame gets through (see BridgeAccess).
class PageBridge {
public:
    using CommandHandler = std::function<Reply(const std::string& name, const Json& args, EventSink& events)>;
    // Where each command runs; those on workers are answered when done. Main-thread commands run
    // one at a time in the order the page sent them, and so do the ordered worker's.
    using PlacementTest = std::function<CommandThread(const std::string& name)>;

    PageBridge(EventChannel& events, ShellOps& ops);
    PageBridge(const PageBridge&) = delete;
    PageBridge& operator=(const PageBridge&) = delete;

    void set_command_handler(CommandHandler handler, PlacementTest placement);
    bool has_command_handler() const { return static_cast<bool>(command_handler_); }
    // Registers both channels on `content` and gives the app's page its key; `view` is the view
    // whose shown page is checked on every message.
    void attach(WebKitUserContentManager* content, WebKitWebView* view);
    // Waits for the ordered commands already asked for (layout saves) at the end of the program.
    void finish_queued();

private:
    static gboolean on_command(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer self);
    static gboolean on_shell_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                     gpointer self);
    // The message as JSON when it may be handled; otherwise the reply is already sent.
    std::optional<Json> admitted(JSCValue* value, WebKitScriptMessageReply* reply, const char* channel);
    void run_command(const Json& message, WebKitScriptMessageReply* reply);

    EventChannel& events_;
    ShellOps& ops_;
    BridgeAccess access_;
    CommandHandler command_handler_;
    PlacementTest placement_;
    WorkerPool workers_;
    WorkerPool ordered_worker_{1};  // one thread, so its commands run in the order asked
    WebKitWebView* view_ = nullptr;
};

// Sends a command's result as the reply to a page message.
void send_reply(WebKitScriptMessageReply* reply, const Reply& result);

}  // namespace orvane
