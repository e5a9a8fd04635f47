// get_session_agent on a live session: a bash shell whose foreground job is a wrapper script,
// a node-style launcher and its native child (the shape of Codex CLI under npx), while the rest
// of the machine's processes are scanned too. Goal: at most 1 ms per call.
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/command_table.h"
#include "platform/posix/process_table.h"
#include "sessions/session_state.h"
#include "timing.h"

namespace {

constexpr int kCalls = 500;

// CoreServices needs a sink, but this benchmark reads only replies, so the terminal output is
// dropped.
class DiscardEvents : public orvane::EventSink {
public:
    std::optional<std::string> emit(std::string_view, std::string) override { return std::nullopt; }
};

// Counts the CPU time of the calling thread alone, so work done by other threads of the process
// stays out. 2 s and 500,000 ns give 2000.5 ms.
double thread_cpu_ms() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void write_script(const std::string& path, const std::string& body) {
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before it is made executable and run.
    std::ofstream(path) << "#!/bin/bash\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
}

}  // namespace

int main() {
    char pattern[] = "/tmp/orvane-agent-bench-XXXXXX";
    const std::string dir = ::mkdtemp(pattern);
    // The trailing `true` keeps the script's bash alive as the parent; with the subshell as the
    // last command, bash could replace itself and the chain would lose a link. `exec -a` sets
    // argv[0], so the sleep appears under the name codex.
    write_script(dir + "/codex", "(exec -a " + dir + "/vendor/bin/codex sleep 600); true");
    // Gives three processes: the bash running start, a bash that calls itself node with the codex
    // script as its argument, and the renamed sleep.
    write_script(dir + "/start", "(exec -a node bash " + dir + "/codex); true");

    orvane::SessionState state;
    DiscardEvents events;
    orvane::CoreServices services{state, events};
    const orvane::Reply created = orvane::dispatch_command(services, "create_session", orvane::Json{{"shell", "/bin/bash"}});
    if (!created.is_ok()) {
        std::fprintf(stderr, "create_session: %s\n", created.error().c_str());
        return 1;
    }
    const std::string id = created.value()["id"];
    // Gives the shell time to start before the command is typed into it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // A carriage return is what the Enter key sends to a terminal.
    orvane::dispatch_command(services, "write_session", orvane::Json{{"id", id}, {"data", dir + "/start\r"}});

    const orvane::Json args{{"id", id}};
    orvane::Reply reply = orvane::Reply::ok();
    // Waits about 4 s at most (200 * 20 ms). After that the timing runs on whatever is there, and
    // the process count printed below shows it.
    for (int tries = 0; tries < 200; ++tries) {  // until the whole chain runs
        reply = orvane::dispatch_command(services, "get_session_agent", args);
        if (reply.is_ok() && reply.value()["processes"].size() == 3 && !reply.value()["agent"].is_null()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::vector<double> times;
    const double cpu_before = thread_cpu_ms();
    for (int i = 0; i < kCalls; ++i) {
        const auto start = std::chrono::steady_clock::now();
        reply = orvane::dispatch_command(services, "get_session_agent", args);
        times.push_back(ms_since(start));
    }
    // A mean over all calls, unlike the wall time next to it, which is a median.
    const double cpu_per_call = (thread_cpu_ms() - cpu_before) / kCalls;
    // Scanned after the measurement, only to report how many processes each call had to look
    // through.
    const auto table = orvane::scan_processes();
    std::printf("get_session_agent, %zu processes in the tree, %zu on the machine:\n",
                reply.is_ok() ? reply.value()["processes"].size() : 0, table ? table->size() : 0);
    std::printf("  %.3f ms median, %.3f ms CPU per call (goal <= 1 ms)  agent %s\n", median(times), cpu_per_call,
                reply.is_ok() ? reply.value()["agent"].dump().c_str() : reply.error().c_str());

    orvane::dispatch_command(services, "close_session", args);
    std::filesystem::remove_all(dir);
    return 0;
}
