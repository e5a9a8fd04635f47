// The output loop fed from a pipe, where read boundaries can be set exactly.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/log.h"
#include "process_probe.h"
#include "sessions/output_pump.h"

namespace orvane {
namespace {

const std::string R = "\xEF\xBF\xBD";  // U+FFFD
const std::string kId = "6f1d2c3b-1234-4abc-8def-0123456789ab";

// Keeps what the pump emits, for the test to compare. The pump may run on another thread, so
// access to the lists is locked and the getters return copies that stay valid while more events
// arrive.
class RecordingSink : public EventSink {
public:
    // The failure text is what emit returns each time; nullopt stands for success.
    explicit RecordingSink(std::optional<std::string> failure = std::nullopt) : failure_(std::move(failure)) {}
    std::optional<std::string> emit(std::string_view name, std::string payload_json) override {
        std::lock_guard lock(mutex_);
        names_.emplace_back(name);
        // Terminal data is reduced to its decoded text, while other events keep their whole JSON.
        // The names list alone keeps the order across both kinds.
        if (name == "terminal:data") {
            data_.push_back(Json::parse(payload_json)["data"].get<std::string>());
        } else {
            others_.push_back(Json::parse(payload_json));
        }
        // Returned after recording, so a test can count emits that were reported as failed.
        return failure_;
    }
    std::vector<std::string> data() {
        std::lock_guard lock(mutex_);
        return data_;
    }
    std::vector<Json> others() {
        std::lock_guard lock(mutex_);
        return others_;
    }
    std::vector<std::string> names() {
        std::lock_guard lock(mutex_);
        return names_;
    }

private:
    std::optional<std::string> failure_;
    std::mutex mutex_;
    std::vector<std::string> names_, data_;
    std::vector<Json> others_;
};

// A pump source whose bytes are written in full before the pump reads, so each read takes
// min(available, 8192) bytes; the log goes to a file the test reads back.
class OutputPumpTest : public ::testing::Test {
protected:
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        // A pipe of 1 MiB holds each test's input at once. With too small a pipe, feed would
        // block, since nothing reads yet.
        ASSERT_EQ(::fcntl(fds[1], F_SETPIPE_SZ, 1 << 20) > 0, true);
        read_end_.reset(fds[0]);
        write_end_.reset(fds[1]);
        // The counter starts at 0, so the descriptor is not readable until a test writes to it.
        released_ = std::make_shared<const UniqueFd>(::eventfd(0, EFD_CLOEXEC));
        log_ = std::tmpfile();
        set_log_stream(log_);
    }
    void TearDown() override {
        // The log is turned away from the file before the file is closed; otherwise a later log
        // line would go to a closed stream.
        set_log_stream(nullptr);
        std::fclose(log_);
    }

    void feed(const std::string& bytes) {
        ASSERT_EQ(::write(write_end_.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Hands over the read end, so it can be called once per test. The release descriptor is
    // shared, and the test keeps its own hold on it to signal later.
    PtyReader reader() {
        return PtyReader(std::move(read_end_), released_, nullptr);
    }
    std::vector<std::string> log_lines() {
        // Flushing and rewinding come first because the log is written and read through the same
        // stream.
        std::fflush(log_);
        std::rewind(log_);
        std::vector<std::string> lines;
        char line[512];
        while (std::fgets(line, sizeof line, log_)) lines.emplace_back(line, std::strcspn(line, "\n"));
        return lines;
    }

    UniqueFd read_end_, write_end_;
    SharedFd released_;
    std::FILE* log_ = nullptr;
};

TEST_F(OutputPumpTest, ACharacterSplitBetweenReadsArrivesWhole) {
    // é (C3 A9) straddles the first 8192-byte read.
    feed(std::string(8191, 'a') + "\xC3" + "\xA9" + "b");
    // With the write end closed, the pump meets end of file after the buffered bytes. Left open,
    // it would wait for more and the call below would not return.
    write_end_.reset();
    RecordingSink sink;
    auto source = reader();
    run_output_pump(source, kId, sink);

    // The input is 8194 bytes. The first read takes the 8191 letters and C3, which is held back;
    // the second takes A9 and b, and the held byte goes in front of them.
    EXPECT_EQ(sink.data(), (std::vector<std::string>{std::string(8191, 'a'), "\xC3\xA9" "b"}));
    EXPECT_EQ(log_lines(), (std::vector<std::string>{"session " + kId + " output 8192 bytes",
                                                     "session " + kId + " output 2 bytes"}))
        << "the count is of bytes read, not of text";
}

TEST_F(OutputPumpTest, InvalidBytesAndOutputEndingInsideACharacterBecomeReplacements) {
    // A stray continuation byte at a read's end is invalid at once; a lead byte last of all
    // waits for a rest that never comes.
    feed(std::string(8191, 'a') + "\x80" + "z\xE2\x82");
    write_end_.reset();
    RecordingSink sink;
    auto source = reader();
    run_output_pump(source, kId, sink);

    // The first read ends in 80, which becomes R at once. The second brings z and E2 82: z goes
    // out, and the two bytes left at the end become a single R in an emit of their own.
    EXPECT_EQ(sink.data(), (std::vector<std::string>{std::string(8191, 'a') + R, "z", R}));
}

TEST_F(OutputPumpTest, AFailedEmitIsLoggedAndReadingGoesOn) {
    feed(std::string(10000, 'x'));
    write_end_.reset();
    RecordingSink sink("no listener");
    auto source = reader();
    run_output_pump(source, kId, sink);

    // 10000 bytes make reads of 8192 and 1808. Both are emitted although each emit reports a
    // failure, so the first one did not stop the loop.
    EXPECT_EQ(sink.data().size(), 2u);
    EXPECT_EQ(log_lines(), (std::vector<std::string>{"session " + kId + " output 8192 bytes",
                                                     "Failed to emit terminal data: no listener",
                                                     "session " + kId + " output 1808 bytes",
                                                     "Failed to emit terminal data: no listener"}));
}

TEST_F(OutputPumpTest, ReleaseEndsThePumpWhileTheSourceStaysOpen) {
    feed("first");
    RecordingSink sink;
    auto source = reader();
    // The pump needs its own thread here: the write end stays open, so it returns only after the
    // release below.
    auto pump = std::async(std::launch::async, [&] { run_output_pump(source, kId, sink); });
    ASSERT_TRUE(testing::eventually([&] { return sink.data().size() == 1; }));

    const uint64_t one = 1;
    // An eventfd takes an 8-byte number, and a count above 0 makes it readable, which wakes the
    // waiting pump.
    ASSERT_EQ(::write(released_->get(), &one, sizeof one), 8);
    ASSERT_EQ(pump.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the pump kept waiting";
    // The source still holds the read end, so this write succeeds; its bytes must stay unread.
    feed("after release");
    EXPECT_EQ(sink.data(), std::vector<std::string>{"first"});
}

TEST(OutputPump, AProgramThatExitsByItselfIsReportedAfterItsOutput) {
    testing::TempDir dir;
    const std::string program = dir.path() + "/says-bye";
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk and not open for writing when it is run.
    std::ofstream(program) << "#!/bin/sh\nprintf bye\nexit 3\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    auto pty = open_pty({24, 80});
    ASSERT_TRUE(pty) << pty.error();
    auto child = start_in_terminal(*pty, ProgramLaunch{program, {"PATH=/bin:/usr/bin"}, std::nullopt});
    ASSERT_TRUE(child) << child.error();
    // The parent drops its copy of the child's side; while it stayed open, the terminal would not
    // report its end when the program exits.
    pty->child_side.reset();
    auto source = pty->master.make_reader(*child);
    ASSERT_TRUE(source) << source.error();
    RecordingSink sink;
    run_output_pump(*source, kId, sink);

    ASSERT_FALSE(sink.names().empty());
    EXPECT_EQ(sink.names().back(), "terminal:exit");
    EXPECT_EQ(sink.others(), (std::vector<Json>{Json{{"id", kId}, {"code", 3}}}));
    // Terminal output may arrive in several reads, so the pieces are joined before comparing.
    std::string printed;
    for (const auto& data : sink.data()) printed += data;
    EXPECT_EQ(printed, "bye");
}

TEST_F(OutputPumpTest, EndOfOutputWithNothingReadEmitsNothing) {
    // The first read finds end of file straight away, so there is neither an empty data event nor
    // a line about 0 bytes.
    write_end_.reset();
    RecordingSink sink;
    auto source = reader();
    run_output_pump(source, kId, sink);
    EXPECT_TRUE(sink.data().empty());
    EXPECT_TRUE(log_lines().empty());
}

}  // namespace
}  // namespace orvane
