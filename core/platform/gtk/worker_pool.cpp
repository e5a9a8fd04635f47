/*
 * Each job is a heap object that passes from run to a worker, which stores the result in it, and
 * then through an idle callback to the main loop, which calls `done` and deletes it.
 */
#include "platform/gtk/worker_pool.h"

#include <utility>

namespace orvane {
namespace {

struct Job {
    WorkerPool::Work work;
    WorkerPool::Done done;
    Reply result = Reply::ok();
};

}  // namespace

WorkerPool::WorkerPool(int max_threads)
    : pool_(g_thread_pool_new(&WorkerPool::on_worker, this, max_threads, FALSE, nullptr)) {}

// The pool lives as long as the window; jobs still running then are abandoned with the process.
WorkerPool::~WorkerPool() {
    // Drops jobs not yet started and does not wait for running ones.
    if (pool_) g_thread_pool_free(pool_, TRUE, FALSE);
}

void WorkerPool::finish_queued() {
    if (!pool_) return;
    // The opposite flags: queued jobs still run, and this blocks until they end.
    g_thread_pool_free(pool_, FALSE, TRUE);
    pool_ = nullptr;
}

void WorkerPool::run(Work work, Done done) {
    auto* job = new Job{std::move(work), std::move(done)};
    g_thread_pool_push(pool_, job, nullptr);
}

void WorkerPool::on_worker(gpointer data, gpointer) {
    auto* job = static_cast<Job*>(data);
    job->result = job->work();
    g_idle_add(&WorkerPool::on_finished, job);
}

gboolean WorkerPool::on_finished(gpointer data) {
    auto* job = static_cast<Job*>(data);
    job->done(job->result);
    delete job;
    return G_SOURCE_REMOVE;
}

}  // namespace orvane
