#include "platform/gtk/page_bridge.h"

#include "base/json_text.h"
#include "base/log.h"
#include "platform/gtk/event_channel.h"
#include "platform/gtk/reply_text.h"
#include "platform/gtk/shell_ops.h"

namespace orvane {
namespace {

constexpr const char* kCommandChannel = "orvane";     // {cmd, args} from the page
constexpr const char* kShellChannel = "orvaneShell";  // the shell's own messages: events, drag, links, shortcuts, selections
// Enough for every pending agent lookup and a preview read at once; more calls wait their turn.
constexpr int kWorkerThreads = 4;
constexpr const char* kRefused = "refused: only the app's own page may use the bridge";

// The page's message as JSON, or why it was refused: page script may send anything, nested
// however deeply.
ParsedJson message_json(JSCValue* value) {
    char* text = jsc_value_to_json(value, 0);
    if (text == nullptr) return {std::nullopt, "message cannot be converted to JSON"};
    ParsedJson parsed = parse_json_message(text);
    g_free(text);
    return parsed;
}

void connect_channel(WebKitUserContentManager* content, const char* channel, GCallback callback, gpointer self) {
    webkit_user_content_manager_register_script_message_handler_with_reply(content, channel, nullptr);
    g_signal_connect(content, (std::string("script-message-with-reply-received::") + channel).c_str(), callback, self);
}

}  // namespace

void send_reply(WebKitScriptMessageReply* reply, const Reply& result) {
    if (!result.is_ok()) {
        webkit_script_message_reply_return_error_message(reply, result.error().c_str());
        return;
    }
    // The value goes as JSON text for the page to parse: a JavaScript object handed over as a
    // reply reaches the page with its keys in no particular order.
    reply_with_text(reply, to_json_text(result.value()).c_str());
}

PageBridge::PageBridge(EventChannel& events, ShellOps& ops)
    : events_(events), ops_(ops), access_(BridgeAccess::with_random_key()), workers_(kWorkerThreads) {}

void PageBridge::set_command_handler(CommandHandler handler, PlacementTest placement) {
    command_handler_ = std::move(handler);
    placement_ = std::move(placement);
}

void PageBridge::attach(WebKitUserContentManager* content, WebKitWebView* view) {
    view_ = view;
    // Top frame only: frames never get the key, whatever they hold.
    WebKitUserScript* script =
        webkit_user_script_new(access_.page_script().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    connect_channel(content, kCommandChannel, G_CALLBACK(on_command), this);
    connect_channel(content, kShellChannel, G_CALLBACK(on_shell_message), this);
}

void PageBridge::finish_queued() { ordered_worker_.finish_queued(); }

std::optional<Json> PageBridge::admitted(JSCValue* value, WebKitScriptMessageReply* reply, const char* channel) {
    remember_message_context(value);
    ParsedJson parsed = message_json(value);
    // A message that does not parse runs nothing, whoever sent it: it is answered with why.
    if (!parsed.value) {
        send_reply(reply, Reply::fail(parsed.error));
        return std::nullopt;
    }
    const char* shown = view_ != nullptr ? webkit_web_view_get_uri(view_) : nullptr;
    BridgeAccess::Admission admission = access_.admit(*parsed.value, shown != nullptr ? shown : "");
    if (!admission.message) {
        log_line(std::string("refused a message on ") + channel + " (" + admission.refusal + ") while showing " +
                 (shown != nullptr ? shown : "nothing"));
        send_reply(reply, Reply::fail(kRefused));
        return std::nullopt;
    }
    return std::move(admission.message);
}

gboolean PageBridge::on_command(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                gpointer data) {
    auto* self = static_cast<PageBridge*>(data);
    if (const std::optional<Json> message = self->admitted(value, reply, kCommandChannel)) {
        self->run_command(*message, reply);
    }
    return TRUE;
}

void PageBridge::run_command(const Json& message, WebKitScriptMessageReply* reply) {
    const auto cmd = message.is_object() ? message.find("cmd") : message.end();
    if (cmd == message.end() || !cmd->is_string()) {
        send_reply(reply, Reply::fail("a command needs a string \"cmd\""));
        return;
    }
    const auto args = message.find("args");
    Json arguments = args == message.end() ? Json::object() : *args;
    std::string name = cmd->get<std::string>();
    const CommandThread thread = placement_(name);
    if (thread == CommandThread::main) {
        send_reply(reply, command_handler_(name, arguments, events_));
        return;
    }
    WorkerPool& pool = thread == CommandThread::ordered_worker ? ordered_worker_ : workers_;
    // Answered later, on the main thread: the reply object stays alive until then.
    webkit_script_message_reply_ref(reply);
    pool.run(
        [this, name = std::move(name), arguments = std::move(arguments)] {
            return command_handler_(name, arguments, events_);
        },
        [reply](const Reply& result) {
            send_reply(reply, result);
            webkit_script_message_reply_unref(reply);
        });
}

gboolean PageBridge::on_shell_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                      gpointer data) {
    auto* self = static_cast<PageBridge*>(data);
    const std::optional<Json> message = self->admitted(value, reply, kShellChannel);
    if (!message) return TRUE;
    const std::string op = string_member(*message, "op");
    if (op == "events") {
        self->events_.pull(reply);
        return TRUE;
    }
    // Answered when the operation is done, perhaps later: the reply object stays alive until then.
    webkit_script_message_reply_ref(reply);
    self->ops_.handle(op, *message, [reply](const Reply& result) {
        send_reply(reply, result);
        webkit_script_message_reply_unref(reply);
    });
    return TRUE;
}

}  // namespace orvane
