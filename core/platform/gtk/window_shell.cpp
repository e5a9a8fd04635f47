#include "platform/gtk/window_shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <cstring>

#include "base/web_engine_options.h"
#include "platform/shell/app_origin.h"
#include "platform/gtk/asset_scheme.h"
#include "platform/gtk/automation.h"
#include "platform/gtk/event_channel.h"
#include "platform/gtk/global_shortcuts.h"
#include "platform/gtk/link_opener.h"
#include "platform/gtk/main_window.h"
#include "platform/gtk/navigation_guard.h"
#include "platform/gtk/page_recovery.h"
#include "platform/gtk/shell_ops.h"

namespace orvane {
namespace {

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

// Before the web process starts, which inherits the environment. A value the user set wins.
void give_web_engine_options() {
    for (const WebEngineOption& option : kWebEngineOptions) g_setenv(option.name.data(), option.value.data(), FALSE);
}

#ifdef ORVANE_DEV_SERVER
constexpr bool kDeveloperTools = true;
#else
constexpr bool kDeveloperTools = false;
#endif

}  // namespace

struct WindowShell::State {
    StartupHook startup_hook;
    GlobalShortcuts shortcuts;
    // Made up front: the global shortcuts, started before the window, emit through it.
    EventChannel events;
    ShellOps ops{shortcuts, events};
    PageBridge bridge{events, ops};
    PageRecovery recovery{events, kAppPageUri};
    std::unique_ptr<MainWindow> window;
    WebKitWebView* view = nullptr;
    std::string media_origin;

    void build_window() {
        WebKitWebContext* context = webkit_web_context_get_default();
        // One local page and its viewers: nothing is worth caching in memory for a later visit.
        webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
        register_asset_scheme(context, media_origin);
        if (env_flag("ORVANE_AUTOMATION")) allow_automation(context, &view);

        WebKitUserContentManager* content = webkit_user_content_manager_new();
        if (ops.link_opener()) install_link_opener(content);
        view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, "is-controlled-by-automation", env_flag("ORVANE_AUTOMATION"),
                                            nullptr));
        bridge.attach(content, view);
        g_object_unref(content);
        WebKitSettings* settings = webkit_web_view_get_settings(view);
        webkit_settings_set_enable_developer_extras(settings, kDeveloperTools);
        webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
        // Composited on the GPU from the start, so that terminals drawn with WebGL are too; a
        // system without it keeps the policy it can have.
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
        webkit_settings_set_enable_webgl(settings, TRUE);
        guard_navigation(view, ops.link_opener());
        recovery.watch(view);

        window = std::make_unique<MainWindow>();
        ops.set_window(window->window());
        webkit_web_view_load_uri(view, kAppPageUri);
        window->show(GTK_WIDGET(view));
    }
};

WindowShell::WindowShell() : state_(std::make_unique<State>()) {}
WindowShell::~WindowShell() = default;

void WindowShell::register_link_opener() { state_->ops.enable_link_opener(); }
void WindowShell::set_startup_hook(StartupHook hook) { state_->startup_hook = std::move(hook); }
void WindowShell::set_command_handler(CommandHandler handler, PlacementTest placement) {
    state_->bridge.set_command_handler(std::move(handler), std::move(placement));
}
void WindowShell::set_page_lost_hook(PageLostHook hook) { state_->recovery.set_hook(std::move(hook)); }
void WindowShell::set_media_origin(std::string origin) { state_->media_origin = std::move(origin); }
std::string WindowShell::register_global_shortcuts() { return state_->shortcuts.start(state_->events); }

std::string WindowShell::run() {
    choose_renderer();
    give_web_engine_options();
    g_set_prgname("orvane");
    g_set_application_name("Orvane");
    if (gtk_init_check(nullptr, nullptr) == FALSE) return "failed to open a display (is DISPLAY set?)";
    gtk_window_set_default_icon_name("com.orvane.terminal");
    if (!state_->bridge.has_command_handler()) return "no command handler installed";
    if (state_->startup_hook) {
        if (std::string error = state_->startup_hook(); !error.empty()) return error;
    }
    state_->build_window();
    gtk_main();
    state_->shortcuts.stop();
    // A layout save the page asked for before the window closed still reaches the disk.
    state_->bridge.finish_queued();
    return {};
}

}  // namespace orvane
