/*
 * Turns GIO file monitors into page events on a thread that runs a private GLib main loop.
 * watch_only queues the wanted paths there, and set compares them with the watched ones to start
 * or drop monitors. A monitor's signal passes the filter in on_changed and reaches note, which
 * marks the path pending and arms one settle timer; tell then emits the paths that are due and
 * arms the timer again for the rest. The maps and the timer have no lock, so work from other
 * threads must go through run_there.
 */
#include "platform/gio/path_watch.h"

#include <gio/gio.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <map>
#include <set>
#include <thread>

#include "base/json.h"
#include "base/log.h"
#include "base/text.h"

namespace orvane {
namespace {

bool changes_listing(GFileMonitorEvent event) {
    switch (event) {
        case G_FILE_MONITOR_EVENT_CREATED:
        case G_FILE_MONITOR_EVENT_DELETED:
        case G_FILE_MONITOR_EVENT_MOVED:
        case G_FILE_MONITOR_EVENT_MOVED_IN:
        case G_FILE_MONITOR_EVENT_MOVED_OUT:
        case G_FILE_MONITOR_EVENT_RENAMED:
        case G_FILE_MONITOR_EVENT_UNMOUNTED:
            return true;
        default:
            return false;
    }
}

// Attribute changes count as content here, so a chmod or a touch is told just like a write.
bool changes_content(GFileMonitorEvent event) {
    return event == G_FILE_MONITOR_EVENT_CHANGED || event == G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT ||
           event == G_FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED;
}

// JSON text must be UTF-8, while a path may hold other bytes. A name with a stray 0xFF byte is
// sent twice: as readable text with the bad byte replaced, and as base64 of its exact bytes.
std::string changed_payload(const std::string& path) {
    Json payload(Json::value_t::object);
    if (is_valid_utf8(path)) {
        payload["path"] = path;
    } else {
        gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(path.data()), path.size());
        payload["path"] = to_utf8_lossy(path);
        payload["path_base64"] = encoded;
        g_free(encoded);
    }
    return payload.dump();
}

}  // namespace

struct PathWatch::Impl {
    struct Watched {
        // The signal handler receives only the Watched, and finds its way back to the Impl through
        // this.
        Impl* owner;
        std::string path;
        // Holds one reference, given up in let_go.
        GFileMonitor* monitor;
    };

    const Kind kind;

    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    std::thread thread;

    // Touched on the watch thread only.
    std::map<std::string, std::unique_ptr<Watched>> watched;
    std::set<std::string> pending;
    // Filled only for kinds with a gap. An entry goes when its path is let go, so a path watched
    // anew is told without waiting out an old gap.
    std::map<std::string, gint64> last_told;  // monotonic microseconds
    // Non-null exactly while a timer is armed; this is a reference of our own beside the one the
    // context holds.
    GSource* settle = nullptr;
    std::atomic<EventSink*> events{nullptr};
    // A member, not a local: the thread may still be inside set_value when the waiter wakes.
    std::promise<void> started;

    explicit Impl(Kind watched_kind) : kind(watched_kind) {
        // The constructor returns once the thread runs with its context: what GLib sets up as a
        // thread first pushes a context (the default context, and its wake-up descriptor) is then
        // in place before any watch is asked for, not made at some later moment.
        auto running = started.get_future();
        thread = std::thread([this] {
            g_main_context_push_thread_default(context);
            started.set_value();
            g_main_loop_run(loop);
            // Monitors are released on the thread that receives their signals, while the entries
            // their handlers point to still exist.
            for (auto& [path, entry] : watched) let_go(*entry);
            watched.clear();
            // A timer still armed at the end is dropped, and its pending paths go untold.
            if (settle != nullptr) {
                g_source_destroy(settle);
                g_source_unref(settle);
            }
            g_main_context_pop_thread_default(context);
        });
        running.wait();
    }

    ~Impl() {
        // Quitting is queued, not called directly: the thread reports itself started just before
        // it enters the loop, and a quit that came in between would be lost, leaving join waiting
        // for good.
        run_there([this] { g_main_loop_quit(loop); });
        thread.join();
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }

    // Queues `work` on the watch thread; never runs it in the caller.
    template <typename Work>
    void run_there(Work work) {
        // The source owns the job: its destroy function deletes it when the source goes, whether
        // or not the job ever ran.
        auto* job = new Work(std::move(work));
        GSource* source = g_idle_source_new();
        // Before the monitors' own notices, so that a change made after a request is judged by it.
        g_source_set_priority(source, G_PRIORITY_DEFAULT);
        g_source_set_callback(
            source,
            [](gpointer data) -> gboolean {
                (*static_cast<Work*>(data))();
                return G_SOURCE_REMOVE;
            },
            job, [](gpointer data) { delete static_cast<Work*>(data); });
        g_source_attach(source, context);
        g_source_unref(source);
    }

    // With a and b watched and b and c wanted, a is let go, b keeps its monitor and its gap, and c
    // is started. Keeping b's monitor means no change is missed across the call.
    void set(const std::set<std::string>& wanted) {
        for (auto it = watched.begin(); it != watched.end();) {
            if (wanted.count(it->first) != 0) {
                ++it;
                continue;
            }
            let_go(*it->second);
            // The timer may already be armed for this path; without this, a path no longer wanted
            // would still be told.
            pending.erase(it->first);
            last_told.erase(it->first);
            it = watched.erase(it);
        }
        for (const std::string& path : wanted) {
            if (watched.count(path) == 0) start(path);
        }
    }

    // A path that fails is not entered in `watched`, so the next request that names it tries
    // again.
    void start(const std::string& path) {
        GFile* file = g_file_new_for_path(path.c_str());
        GError* error = nullptr;
        // A monitor reports to the thread-default context of the thread that creates it, which is
        // why this must run on the watch thread.
        GFileMonitor* monitor = kind.files ? g_file_monitor_file(file, G_FILE_MONITOR_WATCH_MOVES, nullptr, &error)
                                           : g_file_monitor_directory(file, G_FILE_MONITOR_WATCH_MOVES, nullptr, &error);
        g_object_unref(file);
        if (monitor == nullptr) {
            log_line("cannot watch " + to_utf8_lossy(path) + ": " + (error ? error->message : "unknown error"));
            if (error != nullptr) g_error_free(error);
            return;
        }
        auto entry = std::make_unique<Watched>(Watched{this, path, monitor});
        // The handler keeps a raw pointer to the entry. Moving the unique_ptr into the map leaves
        // the entry at the same address.
        g_signal_connect(monitor, "changed", G_CALLBACK(on_changed), entry.get());
        watched.emplace(path, std::move(entry));
    }

    // The handler is disconnected first, since callers destroy the entry right after this.
    static void let_go(Watched& entry) {
        g_signal_handlers_disconnect_by_data(entry.monitor, &entry);
        g_file_monitor_cancel(entry.monitor);
        g_object_unref(entry.monitor);
    }

    static void on_changed(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent event, gpointer data) {
        auto* entry = static_cast<Watched*>(data);
        if (!changes_listing(event) && (entry->owner->kind.listing_only || !changes_content(event))) return;
        entry->owner->note(entry->path);
    }

    void note(const std::string& path) {
        pending.insert(path);
        // Later changes do not restart the timer, so a steady stream of them cannot put off the
        // telling.
        if (settle == nullptr) settle_in(kind.settle_ms);
    }

    void settle_in(unsigned ms) {
        settle = g_timeout_source_new(ms);
        g_source_set_callback(
            settle,
            [](gpointer data) -> gboolean {
                static_cast<Impl*>(data)->tell();
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
        g_source_attach(settle, context);
    }

    // Tells each pending path whose gap since it was last told has passed; the others wait for
    // the soonest of their gaps to end.
    void tell() {
        // Called from the timer's own callback, so the reference is dropped and the field cleared
        // first; settle_in can then arm a new timer below.
        g_source_unref(settle);
        settle = nullptr;
        EventSink* sink = events.load();
        const gint64 now = g_get_monotonic_time();
        const gint64 gap = gint64{kind.min_gap_ms} * 1000;
        gint64 soonest_wait = -1;
        for (auto it = pending.begin(); it != pending.end();) {
            const auto told = last_told.find(*it);
            // Zero or less means due. For kFiles the gap is 500000: a path told at 1000000 and
            // changed again has 300000 left at 1200000, so it stays pending.
            const gint64 wait = told == last_told.end() ? 0 : told->second + gap - now;
            if (wait > 0) {
                soonest_wait = soonest_wait < 0 ? wait : std::min(soonest_wait, wait);
                ++it;
                continue;
            }
            if (sink != nullptr) sink->emit(kind.event, changed_payload(*it));
            if (gap > 0) last_told[*it] = now;
            it = pending.erase(it);
        }
        // Rounded up to whole milliseconds, 300400 giving 301, so that the timer does not fire
        // just before the gap ends and find the path still not due.
        if (soonest_wait > 0) settle_in(static_cast<unsigned>((soonest_wait + 999) / 1000));
    }
};

PathWatch::PathWatch(Kind kind) : impl_(std::make_unique<Impl>(kind)) {}
PathWatch::~PathWatch() = default;

void PathWatch::watch_only(std::vector<std::string> paths, EventSink& events) {
    impl_->events.store(&events);
    // The raw pointer stays valid because the destructor joins the thread before the Impl is gone.
    // Building a set also drops duplicate paths.
    impl_->run_there([impl = impl_.get(), wanted = std::set<std::string>(paths.begin(), paths.end())] {
        impl->set(wanted);
    });
}

}  // namespace orvane
