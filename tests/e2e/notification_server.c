// A stand-in for the desktop's notification service (org.freedesktop.Notifications) on the bus
// named by DBUS_SESSION_BUS_ADDRESS. Prints "ready" once it owns the name, then one JSON line per
// Notify or CloseNotification call. Reads commands on stdin: "click ID" emits ActionInvoked(ID,
// "default"), as a desktop does when the user clicks the notification.
#include <gio/gio.h>
#include <stdio.h>
#include <string.h>

// Answers notification calls over D-Bus and echoes them as JSON lines, all from one GLib main
// loop. main() registers the object before it requests the name, so a call sent to that name finds
// on_call() in place. Calls arrive there and commands in on_stdin(); both send signals through
// emit() and flush stdout after each line, since a pipe would hold the output back. GDBus checks
// incoming calls against the XML below, so its argument types must agree with the format strings
// in on_call().
static const char* kXml =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='Notify'><arg direction='in' type='s'/><arg direction='in' type='u'/>"
    "<arg direction='in' type='s'/><arg direction='in' type='s'/><arg direction='in' type='s'/>"
    "<arg direction='in' type='as'/><arg direction='in' type='a{sv}'/><arg direction='in' type='i'/>"
    "<arg direction='out' type='u'/></method>"
    "<method name='CloseNotification'><arg direction='in' type='u'/></method>"
    "<method name='GetCapabilities'><arg direction='out' type='as'/></method>"
    "<method name='GetServerInformation'><arg direction='out' type='s'/><arg direction='out' type='s'/>"
    "<arg direction='out' type='s'/><arg direction='out' type='s'/></method>"
    "</interface></node>";

static GDBusConnection* bus;
// The id given out last. The first is 1, because 0 in a Notify call means that nothing is
// replaced.
static guint32 last_id;

// Text as a JSON string, every control character and quote escaped.
static void put_json(GString* out, const char* text) {
    g_string_append_c(out, '"');
    for (const unsigned char* p = (const unsigned char*)text; *p; ++p) {
        if (*p == '"' || *p == '\\') g_string_append_printf(out, "\\%c", *p);
        else if (*p < 0x20 || *p == 0x7f) g_string_append_printf(out, "\\u%04x", *p);
        else g_string_append_c(out, (char)*p);
    }
    g_string_append_c(out, '"');
}

static void emit(const char* signal, GVariant* parameters) {
    // The NULL destination broadcasts the signal. A floating parameters value is taken over by
    // this call.
    g_dbus_connection_emit_signal(bus, NULL, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                  signal, parameters, NULL);
    // Waits until the signal is written out, so a line printed afterwards never runs ahead of it.
    g_dbus_connection_flush_sync(bus, NULL, NULL);
}

// Each branch answers the invocation exactly once, which also gives up the reference to it. The
// line stays empty for the two queries, and then nothing is printed.
static void on_call(GDBusConnection* c, const gchar* sender, const gchar* path, const gchar* iface,
                    const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    (void)c, (void)sender, (void)path, (void)iface, (void)data;
    GString* line = g_string_new(NULL);
    if (strcmp(method, "Notify") == 0) {
        const gchar *app, *icon, *summary, *body, *action;
        guint32 replaces;
        GVariantIter* actions;
        // The "&s" strings point into parameters and must not be freed, while the iterator must
        // be. The two NULLs skip the hints and the timeout.
        g_variant_get(parameters, "(&su&s&s&sasa{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, NULL, NULL);
        // Two new notifications get 1 and 2; a call that replaces 1 keeps 1 and uses up no number.
        const guint32 id = replaces != 0 ? replaces : ++last_id;
        g_string_append_printf(line, "{\"call\":\"Notify\",\"id\":%u,\"replaces_id\":%u,\"app\":", id, replaces);
        put_json(line, app);
        g_string_append(line, ",\"summary\":");
        put_json(line, summary);
        g_string_append(line, ",\"body\":");
        put_json(line, body);
        g_string_append(line, ",\"actions\":[");
        for (int i = 0; g_variant_iter_next(actions, "&s", &action); ++i) {
            if (i > 0) g_string_append_c(line, ',');
            put_json(line, action);
        }
        g_string_append(line, "]}");
        g_variant_iter_free(actions);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    } else if (strcmp(method, "CloseNotification") == 0) {
        guint32 id = 0;
        g_variant_get(parameters, "(u)", &id);
        g_string_append_printf(line, "{\"call\":\"CloseNotification\",\"id\":%u}", id);
        g_dbus_method_invocation_return_value(invocation, NULL);
        // Sent after the reply, and for whatever id was passed, known or not. Reason 3 stands for
        // a close by this very call.
        emit("NotificationClosed", g_variant_new("(uu)", id, 3u));
    } else if (strcmp(method, "GetCapabilities") == 0) {
        // The "^as" format needs the closing NULL to find the end of the array.
        const gchar* caps[] = {"actions", "body", NULL};
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
    } else {
        // Only GetServerInformation can get here, since GDBus itself rejects methods the XML does
        // not declare.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "fake", "test", "1", "1.2"));
    }
    // The caller may have its reply before this line appears, so a reader has to wait for the
    // line.
    if (line->len > 0) printf("%s\n", line->str), fflush(stdout);
    g_string_free(line, TRUE);
}

static gboolean on_stdin(GIOChannel* channel, GIOCondition condition, gpointer loop) {
    (void)condition;
    gchar* text = NULL;
    if (g_io_channel_read_line(channel, &text, NULL, NULL, NULL) != G_IO_STATUS_NORMAL) {
        g_main_loop_quit(loop);  // the test is gone
        return G_SOURCE_REMOVE;
    }
    guint id;
    // "click 7" emits ActionInvoked(7, "default"). Other input is dropped without an answer.
    if (sscanf(text, "click %u", &id) == 1) {
        emit("ActionInvoked", g_variant_new("(us)", id, "default"));
        printf("{\"clicked\":%u}\n", id), fflush(stdout);
    }
    g_free(text);
    return G_SOURCE_CONTINUE;
}

int main(void) {
    GError* error = NULL;
    bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, &error);
    if (bus == NULL) return fprintf(stderr, "no bus: %s\n", error->message), 1;
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, NULL);
    // The interface declares no properties, so the getter and setter stay NULL.
    static const GDBusInterfaceVTable vtable = {on_call, NULL, NULL, {0}};
    g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", info->interfaces[0], &vtable, NULL, NULL,
                                      NULL);
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", "org.freedesktop.Notifications", 4u), NULL,
                                                  G_DBUS_CALL_FLAGS_NONE, -1, NULL, &error);
    if (reply == NULL) return fprintf(stderr, "name not taken: %s\n", error->message), 1;
    g_variant_unref(reply);
    GMainLoop* loop = g_main_loop_new(NULL, FALSE);
    GIOChannel* in = g_io_channel_unix_new(0);
    // G_IO_HUP wakes the handler when the other end closes, even with no data left to read.
    g_io_add_watch(in, G_IO_IN | G_IO_HUP, on_stdin, loop);
    printf("ready\n"), fflush(stdout);
    g_main_loop_run(loop);
    return 0;
}
