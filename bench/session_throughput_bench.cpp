// Output pump throughput: `cat` of a 200 MB file in a session, from the first event to the last,
// next to the same file read from a bare pseudo-terminal with plain 8192-byte reads.
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "base/log.h"
#include "sessions/session_commands.h"
#include "sessions/session_state.h"
#include "sessions/terminal_data_payload.h"

using Clock = std::chrono::steady_clock;

namespace {

// Exactly 2,000,000 lines of kLineBytes.
constexpr size_t kFileBytes = 200u * 1000 * 1000;
constexpr size_t kLineBytes = 100;  // 99 printable characters and a line break

// `seconds` runs from the first chunk to the last, without start-up. In a session run `reads`
// holds the number of events.
struct Run {
    double seconds;
    size_t bytes;
    size_t reads;
};

// Printable ASCII without quote or backslash, so the JSON text of a chunk grows only at line breaks.
void write_file(const std::string& path) {
    std::string line;
    for (size_t i = 0; i + 1 < kLineBytes; ++i) {
        // Codes run from 32 to 125. At i = 54, 378 % 94 = 2 gives the quote, which the next line
        // turns into '#'.
        char ch = static_cast<char>(' ' + (i * 7) % 94);
        if (ch == '"' || ch == '\\') ch = '#';
        line.push_back(ch);
    }
    line.push_back('\n');
    std::string block;
    while (block.size() + line.size() <= (1u << 20)) block += line;
    std::ofstream out(path, std::ios::binary);
    size_t written = 0;
    // A block is 10,485 lines or 1,048,500 bytes. 190 blocks make 199,215,000 bytes, and the loop
    // below adds the last 7,850 lines to reach kFileBytes exactly.
    while (written + block.size() <= kFileBytes) {
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
        written += block.size();
    }
    for (; written + line.size() <= kFileBytes; written += line.size()) out << line;
}

Run raw_pty_read(const std::string& file) {
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        ::execl("/bin/cat", "cat", file.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::vector<char> buffer(8192);
    Run run{0, 0, 0};
    Clock::time_point first{}, last{};
    for (;;) {
        // On Linux a read from the master fails with EIO once the child has closed its side, so a
        // negative result is the normal end here, just like 0.
        const ssize_t n = ::read(master, buffer.data(), buffer.size());
        if (n <= 0) break;
        last = Clock::now();
        // Stamped after the first read returns, which leaves out the fork and the start of cat.
        if (run.reads++ == 0) first = last;
        // Includes the carriage return the terminal adds to each line: 200,000,000 bytes in the
        // file arrive as 202,000,000.
        run.bytes += static_cast<size_t>(n);
    }
    ::close(master);
    ::waitpid(pid, nullptr, 0);
    run.seconds = std::chrono::duration<double>(last - first).count();
    return run;
}

// Counts the text of every event (payload minus its fixed part) and notes first and last times.
class CountingSink : public orvane::EventSink {
public:
    // `expected_json_bytes` is the length of the whole output as escaped JSON text, not as raw
    // terminal bytes.
    explicit CountingSink(size_t expected_json_bytes) : expected_(expected_json_bytes) {}
    std::optional<std::string> emit(std::string_view, std::string payload) override {
        // Read before taking the lock, so that waiting for the mutex does not shift the time.
        const auto now = Clock::now();
        std::lock_guard lock(mutex_);
        if (events_++ == 0) first_ = now;
        last_ = now;
        json_bytes_ += payload.size() - kOverhead;
        if (json_bytes_ >= expected_) done_.notify_all();
        return std::nullopt;
    }
    bool wait(std::chrono::seconds timeout) {
        std::unique_lock lock(mutex_);
        // The condition is checked before the first wait too, so output that finished earlier
        // returns at once. False means the timeout passed first.
        return done_.wait_for(lock, timeout, [&] { return json_bytes_ >= expected_; });
    }
    // Takes no lock, so call it only once events have stopped arriving.
    double seconds() const { return std::chrono::duration<double>(last_ - first_).count(); }
    size_t events() const { return events_; }

private:
    // Size of a payload with empty text and a 36-character id. Subtracting it leaves the text
    // alone only while session ids have that length.
    static inline const size_t kOverhead = orvane::terminal_data_payload(std::string(36, '0'), "").size();
    const size_t expected_;
    std::mutex mutex_;
    std::condition_variable done_;
    size_t json_bytes_ = 0, events_ = 0;
    Clock::time_point first_{}, last_{};
};

// `terminal_bytes` already counts CR and LF once each, so escaping adds two per line: 202,000,000
// + 2 * 2,000,000 = 206,000,000 characters to wait for.
Run session_read(const std::string& script, size_t terminal_bytes, size_t lines) {
    // Every line break arrives as CR LF and each of the two is two characters in JSON.
    CountingSink sink(terminal_bytes + 2 * lines);
    // Declared after the sink, so it is destroyed first and the sink outlives the session that
    // emits into it.
    orvane::SessionState state;
    const orvane::Reply created = orvane::create_session(state, sink, script, std::nullopt);
    if (!created.is_ok()) {
        std::fprintf(stderr, "create_session failed: %s\n", created.error().c_str());
        std::exit(1);
    }
    if (!sink.wait(std::chrono::seconds(120))) std::fprintf(stderr, "session output incomplete\n");
    orvane::close_session(state, created.value()["id"].get<std::string>());
    // The byte count is the expected one, not a measured one, so the rate means something only
    // when the wait above succeeded.
    return {sink.seconds(), terminal_bytes, sink.events()};
}

void print(const char* name, const Run& run) {
    std::printf("  %-28s %8.1f MB/s  (%zu bytes in %.3f s, %zu reads, %.0f bytes per read)\n", name,
                static_cast<double>(run.bytes) / run.seconds / 1e6, run.bytes, run.seconds, run.reads,
                static_cast<double>(run.bytes) / static_cast<double>(run.reads));
}

}  // namespace

int main() {
    std::FILE* null_log = std::fopen("/dev/null", "w");
    orvane::set_log_stream(null_log);  // the log lines are still formatted and written, per read

    char pattern[] = "/tmp/orvane-throughput-XXXXXX";
    const std::string dir = ::mkdtemp(pattern);
    const std::string file = dir + "/output.txt";
    const std::string script = dir + "/cat-output";
    write_file(file);
    // `exec` replaces the shell with cat, so the session's own process is cat and ends with the
    // file.
    std::ofstream(script) << "#!/bin/sh\nexec cat '" << file << "'\n";
    ::chmod(script.c_str(), 0755);
    const size_t size = std::filesystem::file_size(file);
    const size_t lines = size / kLineBytes;

    std::printf("output pump throughput: cat of a %zu-byte file (%zu lines) through a pseudo-terminal\n", size, lines);
    std::vector<double> ratios;
    for (int round = 1; round <= 3; ++round) {
        std::printf("round %d\n", round);
        const Run raw = raw_pty_read(file);
        print("bare pty, 8192-byte reads", raw);
        // The bare read has to come first, because its byte count tells the session run how much
        // output to expect.
        const Run session = session_read(script, raw.bytes, lines);
        print("session, first to last event", session);
        // Both runs carry the same bytes, so dividing the times gives the ratio of the
        // throughputs: 0.40 s bare and 0.50 s in a session give 0.80.
        const double ratio = raw.seconds / session.seconds;
        ratios.push_back(ratio);
        std::printf("  session / bare = %.2f\n", ratio);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("median session / bare = %.2f (goal >= 0.8)\n", ratios[ratios.size() / 2]);
    std::filesystem::remove_all(dir);
    return 0;
}
