// The queue of events for the page: batches of whole events in order, and stream texts that
// join while they wait.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/event_queue.h"
#include "base/json.h"
#include "sessions/terminal_data_payload.h"

namespace orvane {
namespace {

constexpr size_t kNoJoinLimit = 1 << 20;

// The (name, id, data) of each event in a batch, read back as the page reads it.
std::vector<std::vector<std::string>> events_of(const std::string& batch) {
    std::vector<std::vector<std::string>> out;
    for (const Json& event : Json::parse(batch)) {
        const Json& payload = event[1];
        out.push_back({event[0].get<std::string>(), payload.value("id", ""), payload.value("data", "")});
    }
    return out;
}

void push_output(EventQueue& queue, const std::string& id, const std::string& data, size_t join_bytes = kNoJoinLimit) {
    queue.push_joinable("terminal:data", terminal_data_parts(id, data), join_bytes);
}

TEST(EventQueue, JoinsOnlyTheSameSessionsOutputInARow) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> output;  // id, data; id "-" is another kind of event
        std::vector<std::vector<std::string>> events;
    };
    const Case cases[] = {
        {"one session's reads join", {{"a", "one "}, {"a", "two\x1b[0m"}, {"a", " \"three\"\n"}},
         {{"terminal:data", "a", "one two\x1b[0m \"three\"\n"}}},
        {"another session's output in between keeps the order",
         {{"a", "1"}, {"b", "2"}, {"a", "3"}, {"a", "4"}},
         {{"terminal:data", "a", "1"}, {"terminal:data", "b", "2"}, {"terminal:data", "a", "34"}}},
        {"another event in between is not joined over",
         {{"a", "1"}, {"-", ""}, {"a", "2"}},
         {{"terminal:data", "a", "1"}, {"terminal:exit", "a", ""}, {"terminal:data", "a", "2"}}},
        {"ids that start alike stay apart", {{"ab", "1"}, {"a", "2"}},
         {{"terminal:data", "ab", "1"}, {"terminal:data", "a", "2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventQueue queue;
        for (const auto& [id, data] : c.output) {
            if (id == "-") queue.push("terminal:exit", R"({"id":"a"})");
            else push_output(queue, id, data);
        }
        EXPECT_EQ(events_of(queue.take_batch(kNoJoinLimit)), c.events);
        EXPECT_TRUE(queue.empty());
        EXPECT_EQ(queue.bytes(), 0u);
    }
}

TEST(EventQueue, AnEventAtTheJoinLimitStartsANewOne) {
    EventQueue queue;
    const std::string piece(100, 'x');
    for (int i = 0; i < 5; i++) push_output(queue, "a", piece, 250);
    const auto events = events_of(queue.take_batch(kNoJoinLimit));
    // Each event grows while it is under the limit, so it holds three pieces at most.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0][2], piece + piece + piece);
    EXPECT_EQ(events[1][2], piece + piece);
}

TEST(EventQueue, OutputTakenByThePageIsNotJoinedTo) {
    EventQueue queue;
    push_output(queue, "a", "first");
    EXPECT_EQ(events_of(queue.take_batch(kNoJoinLimit)), (std::vector<std::vector<std::string>>{{"terminal:data", "a", "first"}}));
    push_output(queue, "a", "second");
    EXPECT_EQ(events_of(queue.take_batch(kNoJoinLimit)), (std::vector<std::vector<std::string>>{{"terminal:data", "a", "second"}}));
}

TEST(EventQueue, BatchesTakeWholeEventsUntilTheSizeAndCountTheBytesLeft) {
    EventQueue queue;
    EXPECT_EQ(queue.take_batch(100), "[]");
    queue.push("one", "1");
    queue.push("two", "2");
    queue.push("three", "3");
    const size_t all = queue.bytes();
    // Under the size after the first event, so the second goes in too; then it is reached.
    EXPECT_EQ(queue.take_batch(std::string(R"([["one",1])").size() + 1), R"([["one",1],["two",2]])");
    EXPECT_EQ(queue.bytes(), all - std::string(R"(["one",1]["two",2])").size());
    EXPECT_EQ(queue.take_batch(1), R"([["three",3]])");
    EXPECT_EQ(queue.bytes(), 0u);
    EXPECT_TRUE(queue.empty());
}

}  // namespace
}  // namespace orvane
