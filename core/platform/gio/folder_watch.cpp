#include "platform/gio/folder_watch.h"

#include <gio/gio.h>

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

// Only changes of the listing count: a file's content or attributes changing (a log being
// written) shows nothing new in a tree of names, and would make the page list a busy folder
// again and again.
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

std::string changed_payload(const std::string& folder) {
    Json payload(Json::value_t::object);
    if (is_valid_utf8(folder)) {
        payload["path"] = folder;
    } else {
        gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(folder.data()), folder.size());
        payload["path"] = to_utf8_lossy(folder);
        payload["path_base64"] = encoded;
        g_free(encoded);
    }
    return payload.dump();
}

}  // namespace

struct FolderWatch::Impl {
    struct Watched {
        Impl* owner;
        std::string folder;
        GFileMonitor* monitor;
    };

    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    std::thread thread;

    // Touched on the watch thread only.
    std::map<std::string, std::unique_ptr<Watched>> watched;
    std::set<std::string> pending;
    GSource* settle = nullptr;
    std::atomic<EventSink*> events{nullptr};
    // A member, not a local: the thread may still be inside set_value when the waiter wakes.
    std::promise<void> started;

    Impl() {
        // The constructor returns once the thread runs with its context: what GLib sets up as a
        // thread first pushes a context (the default context, and its wake-up descriptor) is then
        // in place before any watch is asked for, not made at some later moment.
        auto running = started.get_future();
        thread = std::thread([this] {
            g_main_context_push_thread_default(context);
            started.set_value();
            g_main_loop_run(loop);
            for (auto& [folder, entry] : watched) let_go(*entry);
            watched.clear();
            if (settle != nullptr) {
                g_source_destroy(settle);
                g_source_unref(settle);
            }
            g_main_context_pop_thread_default(context);
        });
        running.wait();
    }

    ~Impl() {
        run_there([this] { g_main_loop_quit(loop); });
        thread.join();
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }

    // Queues `work` on the watch thread; never runs it in the caller.
    template <typename Work>
    void run_there(Work work) {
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

    void set(const std::set<std::string>& wanted) {
        for (auto it = watched.begin(); it != watched.end();) {
            if (wanted.count(it->first) != 0) {
                ++it;
                continue;
            }
            let_go(*it->second);
            pending.erase(it->first);
            it = watched.erase(it);
        }
        for (const std::string& folder : wanted) {
            if (watched.count(folder) == 0) start(folder);
        }
    }

    void start(const std::string& folder) {
        GFile* file = g_file_new_for_path(folder.c_str());
        GError* error = nullptr;
        GFileMonitor* monitor = g_file_monitor_directory(file, G_FILE_MONITOR_WATCH_MOVES, nullptr, &error);
        g_object_unref(file);
        if (monitor == nullptr) {
            log_line("cannot watch folder " + to_utf8_lossy(folder) + ": " + (error ? error->message : "unknown error"));
            if (error != nullptr) g_error_free(error);
            return;
        }
        auto entry = std::make_unique<Watched>(Watched{this, folder, monitor});
        g_signal_connect(monitor, "changed", G_CALLBACK(on_changed), entry.get());
        watched.emplace(folder, std::move(entry));
    }

    static void let_go(Watched& entry) {
        g_signal_handlers_disconnect_by_data(entry.monitor, &entry);
        g_file_monitor_cancel(entry.monitor);
        g_object_unref(entry.monitor);
    }

    static void on_changed(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent event, gpointer data) {
        if (!changes_listing(event)) return;
        auto* entry = static_cast<Watched*>(data);
        entry->owner->note(entry->folder);
    }

    void note(const std::string& folder) {
        pending.insert(folder);
        if (settle != nullptr) return;
        settle = g_timeout_source_new(kSettleMs);
        g_source_set_callback(
            settle,
            [](gpointer data) -> gboolean {
                static_cast<Impl*>(data)->tell();
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
        g_source_attach(settle, context);
    }

    void tell() {
        g_source_unref(settle);
        settle = nullptr;
        EventSink* sink = events.load();
        for (const std::string& folder : pending) {
            if (sink != nullptr) sink->emit(kChanged, changed_payload(folder));
        }
        pending.clear();
    }
};

FolderWatch::FolderWatch() : impl_(std::make_unique<Impl>()) {}
FolderWatch::~FolderWatch() = default;

void FolderWatch::watch_only(std::vector<std::string> folders, EventSink& events) {
    impl_->events.store(&events);
    impl_->run_there([impl = impl_.get(), wanted = std::set<std::string>(folders.begin(), folders.end())] {
        impl->set(wanted);
    });
}

}  // namespace orvane
