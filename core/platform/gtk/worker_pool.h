#pragma once
#include <glib.h>

#include <functional>

#include "base/reply.h"

namespace orvane {

// Runs work that may block (disk, a locked database) off the GTK main thread, so the window
// and terminal output keep moving, and hands each result back on the main thread.
class WorkerPool {
public:
    using Work = std::function<Reply()>;  // must not throw: failures are replies
    using Done = std::function<void(const Reply&)>;

    explicit WorkerPool(int max_threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // `work` runs on a worker thread; `done` then runs on the main thread with its reply.
    // Results come back in the order they finish, not the order they were asked for.
    void run(Work work, Done done);

    // Waits until the work already asked for has run, without handing results back: for the end
    // of the program, when no main loop is left to take them. Nothing may be run after this.
    void finish_queued();

private:
    static void on_worker(gpointer job, gpointer pool);
    static gboolean on_finished(gpointer job);

    GThreadPool* pool_;
};

}  // namespace orvane
