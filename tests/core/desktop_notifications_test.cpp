// Desktop notifications on a real session bus: a private dbus-daemon, and a small notification
// service in the test that records every call and can report a click.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dbus/desktop_notifications.h"

// A private dbus-daemon stands in for the session bus, and a small fake service on it records what
// DesktopNotifications sends and can send signals back. SetUp points DBUS_SESSION_BUS_ADDRESS at
// that daemon, and the client is built on first use, so a test can still change the address or
// leave the service out. The fake's handler runs from the default main context on the test's own
// thread, so a call is answered only while pump_until turns that context. Every fake counts its
// ids from 1, and the literal ids in the tests rest on that.
extern char** environ;

namespace orvane {
namespace {


// Owns the daemon process from construction to destruction. If the pipe or the spawn fails,
// address() stays empty, and the fixture's SetUp reports it.
class SessionBus {
public:
    // The daemon inherits the pipe's write end and prints its address there as one line. Reading
    // up to the newline also waits until the daemon has an address to give, so no polling is
    // needed.
    SessionBus() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        const std::string config_arg = std::string("--config-file=") + ORVANE_TEST_BUS_CONFIG;
        const std::string fd_arg = "--print-address=" + std::to_string(fds[1]);
        // With --nofork the spawned process is the daemon itself, so pid_ is the process that the
        // destructor has to stop.
        const char* argv[] = {"dbus-daemon", config_arg.c_str(), fd_arg.c_str(), "--nofork", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child needs just the write end; the read end stays with the test.
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const int rc = ::posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // After a failed spawn the value of pid_ is unspecified, so it is set back to -1 for the
        // destructor's check.
        if (rc != 0) pid_ = -1;
        // With the parent's copy of the write end closed, a daemon that exits without printing a
        // newline ends the pipe, and read returns 0 instead of waiting forever.
        char c;
        while (rc == 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') address_.push_back(c);
        ::close(fds[0]);
    }
    // The check matters because kill with -1 would signal every process the user may signal.
    // waitpid reaps the daemon, so no zombie is left behind.
    ~SessionBus() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& address() const { return address_; }

private:
    pid_t pid_ = -1;
    std::string address_;
};

// Runs the default main context until `done` holds; false after five seconds.
bool pump_until(const std::function<bool()>& done) {
    // The steady clock keeps the deadline right when the wall clock is set during the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The condition is tested before the first iteration, so one that already holds returns true
    // without dispatching anything.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        // FALSE makes the iteration return at once when nothing is ready. A blocking one could
        // wait past the deadline with no event to wake it.
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    return true;
}

// GDBus checks incoming calls against this description before the handler sees them. The in
// arguments of Notify must therefore spell the same signature, susssasa{sv}i, that on_call
// unpacks, and a method not listed here never reaches it.
constexpr const char* kServerXml = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg direction="in" type="s"/><arg direction="in" type="u"/><arg direction="in" type="s"/>
      <arg direction="in" type="s"/><arg direction="in" type="s"/><arg direction="in" type="as"/>
      <arg direction="in" type="a{sv}"/><arg direction="in" type="i"/><arg direction="out" type="u"/>
    </method>
    <method name="CloseNotification"><arg direction="in" type="u"/></method>
  </interface>
</node>)";

// The arguments of one Notify call that the tests look at. A replaces_id of 0 asks for a new
// notification; any other value names the one to replace.
struct NotifyCall {
    guint32 replaces_id;
    std::string summary, body;
    std::vector<std::string> actions;
};

// The desktop's notification service, as far as the app uses it.
class FakeNotificationServer {
public:
    // Opens a connection of its own, so the fake is a separate peer on the bus. The object is
    // registered before the name is requested: once the name is owned, calls can arrive, and they
    // must find the object there.
    explicit FakeNotificationServer(const std::string& address) {
        bus_ = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        // bus_ stays null when the connection fails, and the destructor then has nothing to undo.
        if (bus_ == nullptr) return;
        GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kServerXml, nullptr);
        // The two null entries are the property handlers; the interface declares no properties.
        static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
        registration_ = g_dbus_connection_register_object(bus_, "/org/freedesktop/Notifications", info->interfaces[0],
                                                          &vtable, this, nullptr, nullptr);
        // The registration keeps its own reference to the interface description, so the parsed
        // tree can be released here.
        g_dbus_node_info_unref(info);
        // The call is synchronous, so the bus has answered the request for the name before the
        // constructor returns and a test makes its first call.
        GVariant* reply = g_dbus_connection_call_sync(
            bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.Notifications", 4u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
            nullptr);
        if (reply != nullptr) g_variant_unref(reply);
    }
    // Closing the connection makes the bus release the service name, so the next test starts
    // without a service until it creates one.
    ~FakeNotificationServer() {
        if (bus_ == nullptr) return;
        g_dbus_connection_unregister_object(bus_, registration_);
        g_dbus_connection_close_sync(bus_, nullptr, nullptr);
        g_object_unref(bus_);
    }

    // Sends a signal as the desktop would. It takes over the floating reference of `parameters`,
    // and needs start_server() to have connected first.
    void emit(const char* signal, GVariant* parameters) {
        // A null destination broadcasts the signal to whoever has subscribed to it.
        g_dbus_connection_emit_signal(bus_, nullptr, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                      signal, parameters, nullptr);
        // The flush gets the signal out of this process, but the client handles it only when the
        // main context runs, so callers pump afterwards.
        g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
    }

    // Filled in order of arrival by on_call, on the same thread that reads them, so no lock is
    // needed.
    std::vector<NotifyCall> notifies;
    std::vector<guint32> closes;

private:
    // Handles both methods in the XML: Notify in the branch, CloseNotification below it. Each path
    // answers the invocation exactly once, which also gives up ownership of it.
    static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<FakeNotificationServer*>(data);
        if (g_strcmp0(method, "Notify") == 0) {
            NotifyCall call;
            const gchar *summary, *body;
            GVariantIter* actions;
            // "&s" lends pointers into `parameters`, so the strings are copied before the handler
            // returns. "as" allocates an iterator, which is freed below, and null skips a value.
            g_variant_get(parameters, "(&su&s&s&sasa{sv}i)", nullptr, &call.replaces_id, nullptr, &summary, &body,
                          &actions, nullptr, nullptr);
            call.summary = summary;
            call.body = body;
            const gchar* action;
            while (g_variant_iter_next(actions, "&s", &action)) call.actions.emplace_back(action);
            g_variant_iter_free(actions);
            // Replacing keeps the given id and leaves the counter alone: new, new, replace 1 gives
            // 1, 2, 1. Counting up before use means 0 is not handed out first.
            const guint32 id = call.replaces_id != 0 ? call.replaces_id : ++self->last_id_;
            self->notifies.push_back(std::move(call));
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
            return;
        }
        guint32 id = 0;
        g_variant_get(parameters, "(u)", &id);
        self->closes.push_back(id);
        // Null stands for an empty reply. It is sent before the signal, so the caller learns that
        // its close succeeded before it hears NotificationClosed.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        g_dbus_connection_emit_signal(self->bus_, nullptr, "/org/freedesktop/Notifications",
                                      "org.freedesktop.Notifications", "NotificationClosed",
                                      g_variant_new("(uu)", id, 3u), nullptr);
    }

    GDBusConnection* bus_ = nullptr;
    guint registration_ = 0;
    guint32 last_id_ = 0;
};

// SetUp redirects the bus address, start_server() is called by the tests that want a service, and
// show() and close() turn the asynchronous calls into ones that wait.
class DesktopNotificationsTest : public ::testing::Test {
protected:
    // One daemon serves the whole suite; services and clients are made anew for each test.
    static void SetUpTestSuite() { bus_ = std::make_unique<SessionBus>(); }
    static void TearDownTestSuite() { bus_.reset(); }

    void SetUp() override {
        ASSERT_FALSE(bus_->address().empty()) << "dbus-daemon did not start (is it installed?)";
        saved_address_ = g_getenv("DBUS_SESSION_BUS_ADDRESS") ? g_getenv("DBUS_SESSION_BUS_ADDRESS") : "";
        g_setenv("DBUS_SESSION_BUS_ADDRESS", bus_->address().c_str(), TRUE);
    }
    void TearDown() override {
        // The client goes first, while its service is still on the bus. Its click callback also
        // points into this fixture, so it must not outlive it.
        notifications_.reset();
        server_.reset();
        g_setenv("DBUS_SESSION_BUS_ADDRESS", saved_address_.c_str(), TRUE);
    }

    void start_server() { server_ = std::make_unique<FakeNotificationServer>(bus_->address()); }
    // Built on first use, so that a test can still change the bus address beforehand.
    DesktopNotifications& notifications() {
        if (!notifications_)
            notifications_ = std::make_unique<DesktopNotifications>([this](const std::string& key) { clicked_.push_back(key); });
        return *notifications_;
    }

    // Shows and waits for the reply.
    std::optional<Reply> show(const std::string& key, const std::string& title, const std::string& body) {
        // Stays empty if nothing arrives within five seconds. A refusal is still a reply, one
        // whose is_ok() is false.
        std::optional<Reply> reply;
        notifications().show(key, title, body, [&](const Reply& r) { reply = r; });
        pump_until([&] { return reply.has_value(); });
        return reply;
    }
    std::optional<Reply> close(const std::string& key) {
        std::optional<Reply> reply;
        notifications().close(key, [&](const Reply& r) { reply = r; });
        pump_until([&] { return reply.has_value(); });
        return reply;
    }

    static std::unique_ptr<SessionBus> bus_;
    std::string saved_address_;
    std::unique_ptr<FakeNotificationServer> server_;
    std::unique_ptr<DesktopNotifications> notifications_;
    std::vector<std::string> clicked_;
};

std::unique_ptr<SessionBus> DesktopNotificationsTest::bus_;

// The service gives w1 id 1 and w2 id 2, so the third call has to carry 1.
TEST_F(DesktopNotificationsTest, ShowsOneNotificationPerKeyAndReplacesIt) {
    start_server();
    ASSERT_TRUE(show("w1", "claude · api", "Needs your permission")->is_ok());
    ASSERT_TRUE(show("w2", "codex · web", "Done")->is_ok());
    ASSERT_TRUE(show("w1", "claude · api", "Finished")->is_ok());

    ASSERT_EQ(server_->notifies.size(), 3u);
    EXPECT_EQ(server_->notifies[0].replaces_id, 0u);
    EXPECT_EQ(server_->notifies[0].summary, "claude · api");
    EXPECT_EQ(server_->notifies[0].body, "Needs your permission");
    // The list alternates action names and labels: "Show" is the label of "default".
    EXPECT_EQ(server_->notifies[0].actions, (std::vector<std::string>{"default", "Show"}));
    EXPECT_EQ(server_->notifies[1].replaces_id, 0u);
    EXPECT_EQ(server_->notifies[2].replaces_id, 1u) << "the same key replaces its notification";
}

TEST_F(DesktopNotificationsTest, CallsMadeTogetherStillReplace) {
    start_server();
    int replies = 0;
    // Nothing is pumped between the calls, so no id is known yet when the second and third are
    // made. They can carry 1 only if they are sent after the first reply has come in.
    for (int i = 0; i < 3; ++i) notifications().show("w1", "t", std::to_string(i), [&](const Reply&) { ++replies; });
    ASSERT_TRUE(pump_until([&] { return replies == 3; }));
    ASSERT_EQ(server_->notifies.size(), 3u);
    EXPECT_EQ(server_->notifies[1].replaces_id, 1u);
    EXPECT_EQ(server_->notifies[2].replaces_id, 1u);
}

TEST_F(DesktopNotificationsTest, ClosesTheKeysNotification) {
    start_server();
    EXPECT_TRUE(close("never-shown")->is_ok()) << "nothing to close is no failure";
    EXPECT_TRUE(server_->closes.empty());

    ASSERT_TRUE(show("w1", "t", "b")->is_ok());
    ASSERT_TRUE(close("w1")->is_ok());
    // The one recorded close is for w1, which proves that "never-shown" sent nothing.
    EXPECT_EQ(server_->closes, std::vector<guint32>{1u});
    ASSERT_TRUE(show("w1", "t", "again")->is_ok());
    EXPECT_EQ(server_->notifies.back().replaces_id, 0u) << "a closed notification is not replaced";
}

TEST_F(DesktopNotificationsTest, DefaultActionReportsTheKey) {
    start_server();
    ASSERT_TRUE(show("w1", "t", "b")->is_ok());
    ASSERT_TRUE(show("w2", "t", "b")->is_ok());
    // Another action on w2's id, then the default action on an id that was never given out;
    // neither may report a key.
    server_->emit("ActionInvoked", g_variant_new("(us)", 2u, "other"));
    server_->emit("ActionInvoked", g_variant_new("(us)", 99u, "default"));
    server_->emit("ActionInvoked", g_variant_new("(us)", 2u, "default"));
    // Signals from one sender arrive in order: once the last is in, so are the others.
    ASSERT_TRUE(pump_until([&] { return !clicked_.empty(); }));
    EXPECT_EQ(clicked_, std::vector<std::string>{"w2"});
}

TEST_F(DesktopNotificationsTest, ClosedByTheServiceIsNotReplaced) {
    start_server();
    ASSERT_TRUE(show("w1", "t", "b")->is_ok());
    ASSERT_TRUE(show("w2", "t", "b")->is_ok());
    // w1's notification is closed from the service's side, so the click on id 1 that follows must
    // find no key.
    server_->emit("NotificationClosed", g_variant_new("(uu)", 1u, 2u));
    server_->emit("ActionInvoked", g_variant_new("(us)", 1u, "default"));
    server_->emit("ActionInvoked", g_variant_new("(us)", 2u, "default"));
    // In order from one sender: the click on w2 comes after the others were handled.
    ASSERT_TRUE(pump_until([&] { return !clicked_.empty(); }));
    EXPECT_EQ(clicked_, std::vector<std::string>{"w2"}) << "a closed notification has no key any more";
    ASSERT_TRUE(show("w1", "t", "b")->is_ok());
    EXPECT_EQ(server_->notifies.back().replaces_id, 0u);
}

// No service is started here: the bus works, but nobody owns the notification name.
TEST_F(DesktopNotificationsTest, WithoutAServiceTheCallFailsWithAPlainMessage) {
    const std::optional<Reply> reply = show("w1", "t", "b");
    ASSERT_TRUE(reply.has_value());
    EXPECT_FALSE(reply->is_ok());
    EXPECT_EQ(reply->error(), DesktopNotifications::kNoService);
}

TEST_F(DesktopNotificationsTest, WithoutABusTheCallFails) {
    // Set before show() builds the client; TearDown puts the saved address back.
    g_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orvane-bus", TRUE);
    const std::optional<Reply> reply = show("w1", "t", "b");
    ASSERT_TRUE(reply.has_value());
    EXPECT_FALSE(reply->is_ok());
    EXPECT_NE(reply->error().find("no session bus"), std::string::npos) << reply->error();
}

TEST_F(DesktopNotificationsTest, RefusesABadKey) {
    EXPECT_FALSE(show("", "t", "b")->is_ok());
    EXPECT_FALSE(show(std::string(300, 'k'), "t", "b")->is_ok());
}

TEST_F(DesktopNotificationsTest, HostileTextArrivesAsShortPlainText) {
    start_server();
    const std::string huge(1 << 20, 'x');
    // The escape, bell and stray 0x9B bytes should go and the newline become a space, while the
    // mebibyte of text tests the cut.
    ASSERT_TRUE(show("w1", "<b>title</b>\x1b[31m\n", "<a href=\"x\">click</a> & \x07\x1b]0;t\x07\x9b" + huge)->is_ok());
    ASSERT_TRUE(show("w2", "t", std::string("bad \xff\xfe utf8"))->is_ok());

    ASSERT_EQ(server_->notifies.size(), 2u);
    EXPECT_EQ(server_->notifies[0].summary, "<b>title</b>[31m ") << "the title is plain text already";
    const std::string& body = server_->notifies[0].body;
    // Only the start is compared, since the rest is the cut filler. Markup characters arrive
    // escaped because the body, unlike the title, may be read as markup.
    EXPECT_EQ(body.rfind("&lt;a href=&quot;x&quot;&gt;click&lt;/a&gt; &amp; ]0;t", 0), 0u) << body;
    EXPECT_LT(body.size(), 400u);
    // D-Bus strings must be valid UTF-8, so the bad bytes have to be replaced before the call is
    // built.
    EXPECT_TRUE(g_utf8_validate(server_->notifies[1].body.c_str(), -1, nullptr));
}

// Tab, CR and LF each become one space, so "\r\n" gives two. Other controls vanish, including
// U+009B, whose two bytes C2 9B go together.
TEST(NotificationText, CutsRemovesControlsAndEscapes) {
    const struct {
        std::string in, plain;
    } cases[] = {
        {"plain", "plain"},
        {"a\tb\r\nc", "a b  c"},
        {"bell\x07 esc\x1b del\x7f", "bell esc del"},
        {"c1 \xc2\x9b ok", "c1  ok"},
        {"é ü 日本", "é ü 日本"},
    };
    for (const auto& c : cases) EXPECT_EQ(notification_plain_text(c.in), c.plain) << c.in;

    const std::string long_text(500, 'a');
    EXPECT_EQ(notification_plain_text(long_text).size(), DesktopNotifications::kTextLimit);
    std::string wide;
    // Each character takes three bytes, so the 200 that remain are 600 bytes.
    for (int i = 0; i < 300; ++i) wide += "日";
    EXPECT_EQ(g_utf8_strlen(notification_plain_text(wide).c_str(), -1), 200) << "cut in characters, not bytes";
    EXPECT_EQ(notification_body("<i>&'\""), "&lt;i&gt;&amp;&apos;&quot;");
}

}  // namespace
}  // namespace orvane
