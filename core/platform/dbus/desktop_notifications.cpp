/*
 * Sends show and close requests to the notification service one after another, and reports clicks
 * back by key. A request is queued, the first one starts a connection on a worker thread, and pump
 * sends the front request once the bus is up. Its reply records or forgets the service's id, calls
 * the request's callback and starts the next. Callbacks for the connection and the calls hold the
 * shared state alive, while signals hold it weakly. Once the owner is destroyed a closed flag
 * makes late results release what they got and stop.
 */
#include "platform/dbus/desktop_notifications.h"

#include <gio/gio.h>

#include <deque>
#include <map>
#include <utility>

#include "base/log.h"

namespace orvane {
namespace {

constexpr const char* kBusName = "org.freedesktop.Notifications";
constexpr const char* kObjectPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// A service that never answers fails the call after five seconds, so the requests behind it are
// not held up for good.
constexpr int kCallTimeoutMs = 5000;

// The C0 controls, DEL and the C1 controls. Line breaks and tabs are turned into spaces before
// this is asked.
bool is_control(gunichar c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

// A GError's message, freed.
std::string take_message(GError* error) {
    // Takes ownership: the caller's pointer is dangling afterwards and must not be used or freed
    // again.
    std::string message = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    return message;
}

}  // namespace

std::string notification_plain_text(std::string_view text, std::size_t limit) {
    // Bytes that are not UTF-8 become replacement characters first, since stepping by character
    // below needs valid text.
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string out;
    std::size_t count = 0;
    for (const gchar* p = valid; *p != '\0' && count < limit; p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char(p);
        if (c == '\n' || c == '\r' || c == '\t') {
            out.push_back(' ');
        } else if (is_control(c)) {
            // Skips the count as well, so removed characters do not use up the limit: "a", a bell,
            // "b" with a limit of 2 gives "ab".
            continue;
        } else {
            out.append(p, g_utf8_next_char(p) - p);
        }
        ++count;
    }
    g_free(valid);
    return out;
}

std::string notification_body(std::string_view text) {
    // Cut first, escaped after. The limit then counts characters as seen, and an entity such as
    // "&lt;" cannot be cut in half; the sent text may be longer than the limit.
    const std::string plain = notification_plain_text(text);
    gchar* escaped = g_markup_escape_text(plain.c_str(), static_cast<gssize>(plain.size()));
    std::string out(escaped);
    g_free(escaped);
    return out;
}

// The state shared by the owner and its pending callbacks. It must be held by a shared_ptr,
// because hold and subscribe make further references from it.
struct DesktopNotifications::Impl : std::enable_shared_from_this<Impl> {
    // One queued request; title and body stay empty when show is false, which means close.
    struct Op {
        bool show;
        std::string key, title, body;
        Done done;
    };
    // Goes from none to connecting to up; a failed connection goes back to none. Requests made
    // while connecting just wait in the queue.
    enum class Link { none, connecting, up };

    Clicked clicked;
    bool closed = false;  // the owner is gone: replies are dropped
    Link link = Link::none;
    GDBusConnection* bus = nullptr;
    // 0 stands for no subscription, so each can be dropped once.
    guint subscriptions[2] = {0, 0};
    // The front request stays here while its call is on the bus; finish takes it off.
    std::deque<Op> queue;
    bool busy = false;               // one call on the bus at a time, so a replacement knows its id
    std::map<std::string, guint32> ids;  // key → the service's id of its notification
    bool failure_logged = false;

    // Heap-held reference for a C callback; the callback takes it back.
    std::shared_ptr<Impl>* hold() { return new std::shared_ptr<Impl>(shared_from_this()); }
    // Undoes one hold. It must run exactly once for each, as a second run would delete freed
    // memory and a missing one would keep the state alive for ever.
    static std::shared_ptr<Impl> release(gpointer data) {
        auto* held = static_cast<std::shared_ptr<Impl>*>(data);
        std::shared_ptr<Impl> self = std::move(*held);
        delete held;
        return self;
    }

    ~Impl() {
        if (bus == nullptr) return;
        for (guint id : subscriptions)
            if (id != 0) g_dbus_connection_signal_unsubscribe(bus, id);
        g_object_unref(bus);
    }

    void enqueue(Op op) {
        // Queued before connecting, so the request is there when the connection comes up. The pump
        // call does nothing until then.
        queue.push_back(std::move(op));
        if (link == Link::none) connect();
        pump();
    }

    // The bus address may need a lookup that blocks (X11 autolaunch), so the connection is made
    // on a worker thread; the result comes back on this thread's main context.
    void connect() {
        link = Link::connecting;
        GTask* task = g_task_new(nullptr, nullptr, on_connected, hold());
        g_task_run_in_thread(task, [](GTask* t, gpointer, gpointer, GCancellable*) {
            GError* error = nullptr;
            gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
            GDBusConnection* connection = nullptr;
            if (address != nullptr) {
                // This makes a connection of its own. Unlike the shared one from g_bus_get, it
                // does not end the process by default when the bus goes away.
                connection = g_dbus_connection_new_for_address_sync(
                    address,
                    static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                      G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                    nullptr, nullptr, &error);
                g_free(address);
            }
            // Either result passes to the task. The unref function covers a connection that nobody
            // collects.
            if (connection != nullptr) g_task_return_pointer(t, connection, g_object_unref);
            else g_task_return_error(t, error);
        });
        // Drops only this reference; the running task keeps its own.
        g_object_unref(task);
    }

    static void on_connected(GObject*, GAsyncResult* result, gpointer data) {
        // Taken back before any early return, so each path lets go of the reference.
        std::shared_ptr<Impl> self = release(data);
        GError* error = nullptr;
        auto* connection = static_cast<GDBusConnection*>(g_task_propagate_pointer(G_TASK(result), &error));
        if (self->closed) {
            if (connection != nullptr) g_object_unref(connection);
            g_clear_error(&error);
            return;
        }
        if (connection == nullptr) {
            // Set before the callbacks run, so one that shows another notification starts a new
            // connection instead of waiting on this failed one.
            self->link = Link::none;  // tried again on the next call
            self->fail_all("no session bus: " + take_message(error));
            return;
        }
        self->bus = connection;
        self->link = Link::up;
        // Signals are subscribed to before the first request goes out, so an early click or close
        // is not missed.
        self->subscribe();
        self->pump();
    }

    void subscribe() {
        // Signals hold a weak reference: one delivered after the owner went finds nothing.
        const char* names[2] = {"ActionInvoked", "NotificationClosed"};
        for (int i = 0; i < 2; ++i) {
            // The last function frees the weak reference when GIO drops the subscription.
            subscriptions[i] = g_dbus_connection_signal_subscribe(
                bus, kBusName, kInterface, names[i], kObjectPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_signal,
                new std::weak_ptr<Impl>(weak_from_this()),
                [](gpointer held) { delete static_cast<std::weak_ptr<Impl>*>(held); });
        }
    }

    static void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                          GVariant* parameters, gpointer data) {
        const std::shared_ptr<Impl> self = static_cast<std::weak_ptr<Impl>*>(data)->lock();
        if (!self || self->closed) return;
        guint32 id = 0;
        const gchar* action = nullptr;
        // The types are checked first because g_variant_get requires a matching format. The action
        // text is borrowed from the parameters and is good only during this call.
        if (g_strcmp0(signal, "ActionInvoked") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
            g_variant_get(parameters, "(u&s)", &id, &action);
        } else if (g_strcmp0(signal, "NotificationClosed") == 0 &&
                   g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
            g_variant_get(parameters, "(uu)", &id, nullptr);
        } else {
            return;
        }
        // The service names notifications by id, so the key is found by search. Ids of other
        // programs' notifications match nothing here and are passed over.
        for (auto it = self->ids.begin(); it != self->ids.end(); ++it) {
            if (it->second != id) continue;
            // Copied because the callback may change the map, for example by showing another
            // notification. For the same reason the loop returns without touching the iterator
            // again.
            const std::string key = it->first;
            if (action == nullptr) self->ids.erase(it);
            else if (g_strcmp0(action, "default") == 0 && self->clicked) self->clicked(key);
            return;
        }
    }

    void fail_all(const std::string& message) {
        log_once(message);
        // Swapped out first, so a callback that queues a new request adds to a fresh queue, not to
        // the one being walked.
        std::deque<Op> failed;
        failed.swap(queue);
        for (Op& op : failed)
            if (op.done) op.done(Reply::fail(message));
    }

    void log_once(const std::string& message) {
        // One line for a run of failures; the next call that succeeds clears the flag, so a later
        // outage is logged again.
        if (failure_logged) return;
        failure_logged = true;
        log_line("desktop notifications unavailable: " + message);
    }

    void pump() {
        // The one gate for sending. It may be called at any time, since it does nothing while a
        // call is out, the link is down or the queue is empty.
        if (link != Link::up || busy || queue.empty()) return;
        Op& op = queue.front();
        const auto known = ids.find(op.key);
        // 0 means none is known: Notify then makes a new notification, while any other id replaces
        // that one.
        const guint32 id = known != ids.end() ? known->second : 0;
        // Nothing of ours is on screen for this key, so the close succeeds without a call. finish
        // pumps again for the next request.
        if (!op.show && id == 0) {
            finish(Reply::ok());
            return;
        }
        busy = true;
        GVariant* parameters;
        if (op.show) {
            GVariantBuilder actions;
            g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
            // Actions are pairs of an id and a label. "default" is the id on_signal looks for when
            // the notification is clicked.
            g_variant_builder_add(&actions, "s", "default");
            g_variant_builder_add(&actions, "s", "Show");
            GVariantBuilder hints;
            g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
            g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string("com.orvane.terminal"));
            const std::string title = notification_plain_text(op.title);
            const std::string body = notification_body(op.body);
            // g_variant_new uses up both builders, so they need no clearing. The final -1 leaves
            // the display time to the service.
            parameters = g_variant_new("(susssasa{sv}i)", "Orvane", id, "com.orvane.terminal", title.c_str(),
                                       body.c_str(), &actions, &hints, -1);
        } else {
            parameters = g_variant_new("(u)", id);
        }
        g_dbus_connection_call(bus, kBusName, kObjectPath, kInterface, op.show ? "Notify" : "CloseNotification",
                               parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, on_reply, hold());
    }

    static void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
        std::shared_ptr<Impl> self = release(data);
        GError* error = nullptr;
        GVariant* value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (self->closed) {
            if (value != nullptr) g_variant_unref(value);
            g_clear_error(&error);
            return;
        }
        // Cleared before finish, whose pump would otherwise find the line still busy and stop the
        // queue.
        self->busy = false;
        // Still the request that was sent, as only finish pops the front while the owner lives.
        // The closed check has to come first, because the destructor empties the queue.
        Op& op = self->queue.front();
        if (value == nullptr) {
            const bool no_service = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                                    g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
            const std::string message = no_service ? std::string(kNoService) : take_message(error);
            // take_message frees the error on the other path; here it was not called.
            if (no_service) g_clear_error(&error);
            self->log_once(message);
            // The service may have restarted: a stale id is not replaced again.
            self->ids.erase(op.key);
            self->finish(Reply::fail(message));
        } else {
            if (op.show) {
                guint32 id = 0;
                if (g_variant_is_of_type(value, G_VARIANT_TYPE("(u)"))) g_variant_get(value, "(u)", &id);
                // Kept so the next show for this key replaces the notification and a close can
                // name it.
                if (id != 0) self->ids[op.key] = id;
            } else {
                self->ids.erase(op.key);
            }
            g_variant_unref(value);
            self->failure_logged = false;
            self->finish(Reply::ok());
        }
    }

    // Ends the front operation and starts the next.
    void finish(const Reply& reply) {
        // Moved out and popped before its callback runs, because the callback may queue more and
        // pump at once. The pump below then finds the line busy or goes on with what is left.
        Op op = std::move(queue.front());
        queue.pop_front();
        if (op.done) op.done(reply);
        pump();
    }
};

DesktopNotifications::DesktopNotifications(Clicked clicked) : impl_(std::make_shared<Impl>()) {
    impl_->clicked = std::move(clicked);
}

DesktopNotifications::~DesktopNotifications() {
    // Queued and pending requests end without their callbacks being called. Notifications already
    // on screen are not closed.
    impl_->closed = true;
    impl_->queue.clear();
    // Pending calls keep the rest alive until their replies come.
    if (impl_->bus != nullptr) {
        // By reference, so the ids become 0 and the state's own destructor does not unsubscribe a
        // second time.
        for (guint& id : impl_->subscriptions) {
            if (id != 0) g_dbus_connection_signal_unsubscribe(impl_->bus, id);
            id = 0;
        }
    }
}

void DesktopNotifications::show(const std::string& key, const std::string& title, const std::string& body,
                                Done done) {
    // A refused key is reported at once, before show returns, and never enters the queue.
    if (key.empty() || key.size() > kKeyLimit) {
        if (done) done(Reply::fail("a notification needs a key of 1 to 256 bytes"));
        return;
    }
    impl_->enqueue({true, key, title, body, std::move(done)});
}

void DesktopNotifications::close(const std::string& key, Done done) {
    if (key.empty() || key.size() > kKeyLimit) {
        if (done) done(Reply::fail("a notification needs a key of 1 to 256 bytes"));
        return;
    }
    // Goes through the same queue as show, so a close made right after a show waits for that
    // notification's id.
    impl_->enqueue({false, key, {}, {}, std::move(done)});
}

}  // namespace orvane
