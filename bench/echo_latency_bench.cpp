// Echo latency: single keystrokes written to `cat` in a session; time from write_session to the
// "terminal:data" event that carries the terminal's echo, in this process.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "base/log.h"
#include "sessions/session_commands.h"
#include "sessions/session_state.h"

using Clock = std::chrono::steady_clock;

namespace {

// Keeps every event with its arrival time. emit and wait_for may run on different threads, so the
// mutex guards both vectors; they grow together, and one index names the same event in each.
class StampingSink : public orvane::EventSink {
public:
    std::optional<std::string> emit(std::string_view, std::string payload) override {
        // Taken before the lock, so waiting for the mutex doesn't add to the measured latency.
        const auto now = Clock::now();
        std::lock_guard lock(mutex_);
        stamps_.push_back(now);
        payloads_.push_back(std::move(payload));
        arrived_.notify_all();
        return std::nullopt;
    }
    // Waits for event number `index` (0-based); its time and payload.
    bool wait_for(size_t index, Clock::time_point& stamp, std::string& payload) {
        std::unique_lock lock(mutex_);
        // Returns at once if the event is already there, so an echo that beats the caller is not
        // missed. After 5 seconds without it the result is false and both outputs stay untouched.
        if (!arrived_.wait_for(lock, std::chrono::seconds(5), [&] { return stamps_.size() > index; })) return false;
        stamp = stamps_[index];
        payload = payloads_[index];
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Clock::time_point> stamps_;
    std::vector<std::string> payloads_;
};

// Needs a sorted, non-empty vector. With 1000 values, 0.5 picks index 500 and 0.99 index 990; the
// min keeps p = 1 on the last element.
double percentile(std::vector<double> sorted, double p) {
    return sorted[std::min(sorted.size() - 1, static_cast<size_t>(p * static_cast<double>(sorted.size())))];
}

}  // namespace

int main() {
    // Sends log output away, so that it doesn't mix with the results on a terminal.
    std::FILE* null_log = std::fopen("/dev/null", "w");
    orvane::set_log_stream(null_log);
    // Declared before the state, so it is destroyed after it and sessions still held by the state
    // never outlive their sink.
    StampingSink sink;
    orvane::SessionState state;
    const orvane::Reply created = orvane::create_session(state, sink, std::string("/bin/cat"), std::nullopt);
    if (!created.is_ok()) {
        std::fprintf(stderr, "create_session failed: %s\n", created.error().c_str());
        return 1;
    }
    const std::string id = created.value()["id"];

    constexpr int kWarmUp = 50, kKeystrokes = 1000;
    std::vector<double> micros;
    // Assumes one event per keystroke, so key i waits for event i. An echo split over two events,
    // or an extra event, would fail the payload check.
    size_t next_event = 0;
    for (int i = 0; i < kWarmUp + kKeystrokes; ++i) {
        // Neighbouring keys differ, so a late echo of the previous key is not taken for this one.
        // None is a line break, so in the terminal's usual line mode cat gets no line to repeat.
        const std::string key(1, static_cast<char>('a' + i % 26));
        const auto written = Clock::now();
        const orvane::Reply reply = orvane::write_session(state, id, key);
        Clock::time_point echoed;
        std::string payload;
        if (!reply.is_ok() || !sink.wait_for(next_event++, echoed, payload) ||
            payload.find("\"data\":\"" + key + "\"") == std::string::npos) {
            std::fprintf(stderr, "keystroke %d: no echo (%s)\n", i, payload.c_str());
            return 1;
        }
        // The first 50 keystrokes are checked like the others but not counted.
        if (i >= kWarmUp) micros.push_back(std::chrono::duration<double, std::micro>(echoed - written).count());
    }
    orvane::close_session(state, id);

    // percentile needs this order, and front and back then give the minimum and maximum.
    std::sort(micros.begin(), micros.end());
    double sum = 0;
    for (double m : micros) sum += m;
    std::printf("echo latency, %d single keystrokes to cat in a session (in process)\n", kKeystrokes);
    std::printf("  median %.1f us   p99 %.1f us   mean %.1f us   min %.1f us   max %.1f us\n", percentile(micros, 0.5),
                percentile(micros, 0.99), sum / static_cast<double>(micros.size()), micros.front(), micros.back());
    std::printf("  goal: median <= 1000 us, p99 <= 5000 us\n");
    return 0;
}
