#include <gtest/gtest.h>
#include <glib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gtk/worker_pool.h"

using namespace orvane;

namespace {

// Runs the default main context until `done` holds, so results handed back to it arrive.
template <typename Done>
void iterate_until(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
}

}  // namespace

// Layout saves and loads share one thread: a later save must never overtake an earlier one, even
// when the earlier one is slower.
TEST(WorkerPool, OneThreadRunsWorkInTheOrderAskedAndHandsResultsBackInThatOrder) {
    std::mutex lock;
    std::vector<int> ran;
    std::vector<int> answered;
    {
        WorkerPool pool(1);
        for (int i = 0; i < 6; i++) {
            pool.run(
                [&, i] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(i % 2 ? 1 : 20));
                    std::lock_guard<std::mutex> held(lock);
                    ran.push_back(i);
                    return Reply::ok(Json(i));
                },
                [&](const Reply& reply) { answered.push_back(reply.value().get<int>()); });
        }
        iterate_until([&] { return answered.size() == 6; });
    }
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(answered, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

// At quit, work already asked for (a save) still runs, though nobody takes its result any more.
TEST(WorkerPool, FinishQueuedWaitsForEveryJobAskedFor) {
    std::atomic<int> ran{0};
    WorkerPool pool(1);
    for (int i = 0; i < 4; i++) {
        pool.run(
            [&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                ran++;
                return Reply::ok();
            },
            [](const Reply&) {});
    }
    pool.finish_queued();
    EXPECT_EQ(ran.load(), 4);
}
