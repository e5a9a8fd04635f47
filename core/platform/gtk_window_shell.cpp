#include "platform/gtk_window_shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <cstring>

#include "base/json_text.h"
#include "base/log.h"
#include "platform/gtk_asset_scheme.h"
#include "platform/gtk_clipboard.h"
#include "platform/gtk_event_channel.h"
#include "platform/gtk_global_shortcuts.h"
#include "platform/gtk_link_opener.h"
#include "platform/gtk_reply_text.h"
#include "platform/gtk_worker_pool.h"

namespace orvane {
namespace {

constexpr const char* kCommandChannel = "orvane";     // {cmd, args} from the page
constexpr const char* kShellChannel = "orvaneShell";  // the shell's own messages: events, drag, links, shortcuts, selections
// Enough for every pending agent lookup and a preview read at once; more calls wait their turn.
constexpr int kWorkerThreads = 4;
constexpr int kWidth = 1400, kHeight = 900, kMinWidth = 1100, kMinHeight = 700;

bool env_flag(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

// Without a GPU render node WebKit's DMA-BUF renderer falls back to a path whose frames come
// about once a second when idle (measured under Xvfb), which delays every terminal update.
// The shared-memory renderer paces frames normally there. A choice made in the environment wins.
void choose_renderer() {
    if (std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER") != nullptr) return;
    GDir* dri = g_dir_open("/dev/dri", 0, nullptr);
    bool render_node = false;
    if (dri != nullptr) {
        while (const char* name = g_dir_read_name(dri)) render_node = render_node || g_str_has_prefix(name, "renderD");
        g_dir_close(dri);
    }
    if (!render_node) g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
}

const char* page_uri() { return env_flag("ORVANE_DEV") ? "http://127.0.0.1:1420/" : kPageUri; }

const char* termination_reason(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED: return "crashed";
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "exceeded the memory limit";
        case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return "terminated on request";
    }
    return "unknown reason";
}

// The page's message as JSON, or why it was refused: page script may send anything, nested
// however deeply.
ParsedJson message_json(JSCValue* value) {
    char* text = jsc_value_to_json(value, 0);
    if (text == nullptr) return {std::nullopt, "message cannot be converted to JSON"};
    ParsedJson parsed = parse_json_message(text);
    g_free(text);
    return parsed;
}

// A member the page should have sent as a string; anything else reads as empty, since page
// script may send any shape and nothing may throw out of a GTK callback.
std::string string_member(const Json& message, const char* key) {
    if (!message.is_object()) return {};
    const auto it = message.find(key);
    return it != message.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void send_reply(WebKitScriptMessageReply* reply, const Reply& result) {
    if (!result.is_ok()) {
        webkit_script_message_reply_return_error_message(reply, result.error().c_str());
        return;
    }
    // The value goes as JSON text for the page to parse: a JavaScript object handed over as a
    // reply reaches the page with its keys in no particular order.
    reply_with_text(reply, to_json_text(result.value()).c_str());
}

}  // namespace

struct WindowShell::State {
    bool link_opener = false;
    StartupHook startup_hook;
    PageLostHook page_lost_hook;
    bool recovering = false;  // a lost page's sessions are being closed; the reload follows
    CommandHandler command_handler;
    PlacementTest placement;
    WorkerPool workers{kWorkerThreads};
    WorkerPool ordered_worker{1};  // one thread, so its commands run in the order asked
    GlobalShortcuts shortcuts;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    // Made up front: the global shortcuts, started before the window, emit through it.
    std::unique_ptr<EventChannel> events = std::make_unique<EventChannel>();

    static gboolean on_command(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer data) {
        auto* self = static_cast<State*>(data);
        remember_message_context(value);
        const ParsedJson parsed = message_json(value);
        if (!parsed.value) {
            send_reply(reply, Reply::fail(parsed.error));
            return TRUE;
        }
        const Json& message = *parsed.value;
        const auto cmd = message.is_object() ? message.find("cmd") : message.end();
        if (cmd == message.end() || !cmd->is_string()) {
            send_reply(reply, Reply::fail("a command needs a string \"cmd\""));
            return TRUE;
        }
        const auto args = message.find("args");
        Json arguments = args == message.end() ? Json::object() : *args;
        std::string name = cmd->get<std::string>();
        const CommandThread thread = self->placement(name);
        if (thread == CommandThread::main) {
            send_reply(reply, self->command_handler(name, arguments, *self->events));
            return TRUE;
        }
        WorkerPool& pool = thread == CommandThread::ordered_worker ? self->ordered_worker : self->workers;
        // Answered later, on the main thread: the reply object stays alive until then.
        webkit_script_message_reply_ref(reply);
        pool.run(
            [self, name = std::move(name), arguments = std::move(arguments)] {
                return self->command_handler(name, arguments, *self->events);
            },
            [reply](const Reply& result) {
                send_reply(reply, result);
                webkit_script_message_reply_unref(reply);
            });
        return TRUE;
    }

    static gboolean on_shell_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                     gpointer data) {
        auto* self = static_cast<State*>(data);
        remember_message_context(value);
        const ParsedJson parsed = message_json(value);
        if (!parsed.value) {
            send_reply(reply, Reply::fail(parsed.error));
            return TRUE;
        }
        const Json& message = *parsed.value;
        const std::string op = string_member(message, "op");
        if (op == "events") {
            self->events->pull(reply);
            return TRUE;
        }
        if (op == "selection.read") {
            // Answered once the selection's owner replies: the reply object stays alive until then.
            webkit_script_message_reply_ref(reply);
            read_selection(message, [reply](const Reply& result) {
                send_reply(reply, result);
                webkit_script_message_reply_unref(reply);
            });
            return TRUE;
        }
        send_reply(reply, self->handle_shell_op(op, message));
        return TRUE;
    }

    Reply handle_shell_op(const std::string& op, const Json& message) {
        if (op == "openUrl" && link_opener) {
            const std::string failure = open_link(string_member(message, "url"));
            return failure.empty() ? Reply::ok() : Reply::fail(failure);
        }
        if (op == "startDrag") {
            start_window_drag();
            return Reply::ok();
        }
        if (op == "selection.write") return write_selection(message);
        if (op.rfind("shortcut.", 0) == 0) return shortcuts.handle(op, message);
        return Reply::fail("unknown shell message: " + op);
    }

    void start_window_drag() {
        GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window));
        GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
        if (pointer == nullptr) return;
        int x = 0, y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        gtk_window_begin_move_drag(GTK_WINDOW(window), 1, x, y, gtk_get_current_event_time());
    }

    // A page asking for a new window (e.g. a link activated in a terminal) gets the
    // system browser for web links, and never a second view.
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
        auto* self = static_cast<State*>(data);
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
        if (self->link_opener && uri != nullptr &&
            (g_str_has_prefix(uri, "http://") || g_str_has_prefix(uri, "https://"))) {
            open_link(uri);
        }
        return nullptr;
    }

    // Without this the window stays blank and the shells the page started run on unseen. The
    // new page starts at the project picker, as after a fresh start: the layout is on disk.
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
        auto* self = static_cast<State*>(data);
        log_line(std::string("web process terminated (") + termination_reason(reason) +
                 "): closing its sessions and reloading the page");
        if (self->recovering) return;
        self->recovering = true;
        self->events->discard_pending();
        self->workers.run(
            [self] {
                if (self->page_lost_hook) self->page_lost_hook();
                return Reply::ok();
            },
            [self](const Reply&) {
                // Output the closed shells sent while they were hung up is for no page.
                self->events->discard_pending();
                self->recovering = false;
                webkit_web_view_load_uri(self->view, page_uri());
            });
    }

    static WebKitWebView* on_automation_view(WebKitAutomationSession*, gpointer data) {
        return static_cast<State*>(data)->view;
    }

    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, "orvane");
        webkit_application_info_set_version(info, 0, 1, 0);
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_view), data);
    }

    std::string build_window() {
        const bool automation = env_flag("ORVANE_AUTOMATION");
        WebKitWebContext* context = webkit_web_context_get_default();
        register_asset_scheme(context);
        if (automation) {
            webkit_web_context_set_automation_allowed(context, TRUE);
            g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), this);
        }

        WebKitUserContentManager* content = webkit_user_content_manager_new();
        if (link_opener) install_link_opener(content);
        webkit_user_content_manager_register_script_message_handler_with_reply(content, kCommandChannel, nullptr);
        webkit_user_content_manager_register_script_message_handler_with_reply(content, kShellChannel, nullptr);
        g_signal_connect(content, (std::string("script-message-with-reply-received::") + kCommandChannel).c_str(),
                         G_CALLBACK(on_command), this);
        g_signal_connect(content, (std::string("script-message-with-reply-received::") + kShellChannel).c_str(),
                         G_CALLBACK(on_shell_message), this);

        view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, "is-controlled-by-automation", automation, nullptr));
        g_object_unref(content);
        WebKitSettings* settings = webkit_web_view_get_settings(view);
        webkit_settings_set_enable_developer_extras(settings, env_flag("ORVANE_DEV"));
        webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
        g_signal_connect(view, "create", G_CALLBACK(on_create), this);
        g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);

        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(window), "Orvane");
        gtk_window_set_role(GTK_WINDOW(window), "main");
        gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
        GdkGeometry hints{};
        hints.min_width = kMinWidth;
        hints.min_height = kMinHeight;
        gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
        gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
        g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

        webkit_web_view_load_uri(view, page_uri());
        gtk_widget_show_all(window);
        gtk_window_present(GTK_WINDOW(window));
        gtk_widget_grab_focus(GTK_WIDGET(view));
        return {};
    }
};

WindowShell::WindowShell() : state_(std::make_unique<State>()) {}
WindowShell::~WindowShell() = default;

void WindowShell::register_link_opener() { state_->link_opener = true; }
void WindowShell::set_startup_hook(StartupHook hook) { state_->startup_hook = std::move(hook); }
void WindowShell::set_command_handler(CommandHandler handler, PlacementTest placement) {
    state_->command_handler = std::move(handler);
    state_->placement = std::move(placement);
}
void WindowShell::set_page_lost_hook(PageLostHook hook) { state_->page_lost_hook = std::move(hook); }
std::string WindowShell::register_global_shortcuts() { return state_->shortcuts.start(*state_->events); }

std::string WindowShell::run() {
    choose_renderer();
    g_set_prgname("orvane");
    g_set_application_name("Orvane");
    if (gtk_init_check(nullptr, nullptr) == FALSE) return "failed to open a display (is DISPLAY set?)";
    gtk_window_set_default_icon_name("com.orvane.terminal");
    if (!state_->command_handler) return "no command handler installed";
    if (state_->startup_hook) {
        if (std::string error = state_->startup_hook(); !error.empty()) return error;
    }
    if (std::string error = state_->build_window(); !error.empty()) return error;
    gtk_main();
    state_->shortcuts.stop();
    // A layout save the page asked for before the window closed still reaches the disk.
    state_->ordered_worker.finish_queued();
    return {};
}

}  // namespace orvane
