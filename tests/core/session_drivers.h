#pragma once
// Two ways to run the session commands in tests, behind one interface: in this process through
// the command table with a recording event sink, or in an orvane-headless child over JSON lines.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/command_table.h"
#include "platform/posix/unique_fd.h"
#include "process_probe.h"
#include "sessions/session_state.h"

extern char** environ;

namespace orvane::testing {

struct CallResult {
    bool ok = false;
    Json value;
    std::string error;
};

class SessionDriver {
public:
    // Output threads record under the mutex; taking it once more orders their last record before
    // the maps go. A derived driver has already waited for those threads to end, but a thread
    // seen to be gone in /proc is no synchronisation in C++ terms.
    virtual ~SessionDriver() { std::lock_guard lock(mutex_); }

    // Runs one command and returns its reply. Created sessions are remembered and closed at the end.
    CallResult call(const std::string& command, const Json& args = Json::object()) {
        CallResult result = run(command, args);
        if (command == "create_session" && result.ok) created_.push_back(result.value["id"].get<std::string>());
        return result;
    }
    // Creates a session that must succeed; returns its id.
    std::string create(const Json& args) {
        const CallResult result = call("create_session", args);
        if (!result.ok) throw std::runtime_error("create_session failed: " + result.error);
        return result.value["id"].get<std::string>();
    }
    CallResult write(const std::string& id, const std::string& data) {
        return call("write_session", Json{{"id", id}, {"data", data}});
    }

    // The process that runs the core: its descriptors, threads and children are the leak checks.
    virtual pid_t core_pid() const = 0;
    // Registered sessions, where the driver can see the registry.
    virtual std::optional<size_t> registry_size() = 0;

    // Everything received for `id` so far, chunks joined.
    std::string output_of(const std::string& id) {
        std::lock_guard lock(mutex_);
        return output_[id];
    }
    size_t events_of(const std::string& id) {
        std::lock_guard lock(mutex_);
        return event_counts_[id];
    }
    size_t total_events() {
        std::lock_guard lock(mutex_);
        size_t total = malformed_;
        for (const auto& [id, count] : event_counts_) total += count;
        return total;
    }
    size_t malformed_events() {
        std::lock_guard lock(mutex_);
        return malformed_;
    }
    // The exit codes told for `id`, in order: one at most once its shell ended by itself.
    std::vector<int> exits_of(const std::string& id) {
        std::lock_guard lock(mutex_);
        return exits_[id];
    }
    // Waits until the output of `id` contains `needle`.
    bool wait_for_output(const std::string& id, const std::string& needle,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return output_[id].find(needle) != std::string::npos; });
    }

protected:
    virtual CallResult run(const std::string& command, const Json& args) = 0;

    void close_created_sessions() {
        for (const std::string& id : created_) run("close_session", Json{{"id", id}});
        created_.clear();
    }

    // One "terminal:data" payload (an object with exactly `id` then `data`, both strings) or one
    // "terminal:exit" payload (exactly `id`, a string, then `code`, an integer).
    void record(const std::string& event, const Json& payload) {
        std::lock_guard lock(mutex_);
        const auto members_are = [&](const char* second, auto second_ok) {
            return payload.is_object() && payload.size() == 2 && payload.begin().key() == "id" &&
                   payload.begin()->is_string() && std::next(payload.begin()).key() == second &&
                   second_ok(*std::next(payload.begin()));
        };
        const bool exit_event =
            event == "terminal:exit" && members_are("code", [](const Json& v) { return v.is_number_integer(); });
        const bool well_formed =
            event == "terminal:data" && members_are("data", [](const Json& v) { return v.is_string(); });
        if (exit_event) {
            exits_[payload["id"].get<std::string>()].push_back(payload["code"].get<int>());
        } else if (!well_formed) {
            ++malformed_;
        } else {
            const std::string id = payload["id"].get<std::string>();
            output_[id] += payload["data"].get<std::string>();
            ++event_counts_[id];
        }
        changed_.notify_all();
    }

private:
    std::vector<std::string> created_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, std::string> output_;
    std::map<std::string, size_t> event_counts_;
    std::map<std::string, std::vector<int>> exits_;
    size_t malformed_ = 0;
};

// The command table in this process, with an event sink that records every event.
class InProcessDriver : public SessionDriver, private EventSink {
public:
    InProcessDriver() : baseline_threads_(thread_count(::getpid())) {}
    ~InProcessDriver() override {
        close_created_sessions();
        // Output threads use this sink: it must outlive every one of them.
        if (!eventually([&] { return thread_count(::getpid()) <= baseline_threads_; })) std::abort();
    }
    pid_t core_pid() const override { return ::getpid(); }
    std::optional<size_t> registry_size() override {
        auto sessions = state_.sessions.acquire();
        return sessions ? std::optional<size_t>(sessions->size()) : std::nullopt;
    }
    SessionState& state() { return state_; }

protected:
    CallResult run(const std::string& command, const Json& args) override {
        CoreServices services{state_, *this};
        const Reply reply = dispatch_command(services, command, args);
        return {reply.is_ok(), reply.value(), reply.error()};
    }

private:
    std::optional<std::string> emit(std::string_view name, std::string payload_json) override {
        record(std::string(name), Json::parse(payload_json, nullptr, false));
        return std::nullopt;
    }

    SessionState state_;
    const size_t baseline_threads_;
};

// orvane-headless as a child process, spoken to over its standard input and output.
class HeadlessDriver : public SessionDriver {
public:
    HeadlessDriver() {
        int to_core[2], from_core[2];
        if (::pipe2(to_core, O_CLOEXEC) < 0 || ::pipe2(from_core, O_CLOEXEC) < 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to_core[0], 0);
        posix_spawn_file_actions_adddup2(&actions, from_core[1], 1);
        if (!log_.valid()) throw std::runtime_error("no temporary file for the log of orvane-headless");
        posix_spawn_file_actions_adddup2(&actions, log_.get(), 2);
        char* argv[] = {const_cast<char*>(ORVANE_HEADLESS_PATH), nullptr};
        const int rc = ::posix_spawn(&pid_, ORVANE_HEADLESS_PATH, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(to_core[0]);
        ::close(from_core[1]);
        if (rc != 0) throw std::runtime_error("cannot start orvane-headless");
        input_ = to_core[1];
        output_reader_ = std::thread([this, fd = from_core[0]] { read_lines(fd); });
        // Spawning returns as soon as the program is loaded; a sanitized build then still sets up
        // its runtime (and starts that runtime's own thread) for a while. One answered request
        // means main is running, so the threads and descriptors the tests count from here on are
        // the core's own.
        const CallResult started = run("close_session", Json{{"id", "not-a-session"}});
        if (!started.ok) {
            end();
            throw std::runtime_error("orvane-headless did not start: " + started.error + "\n" + log_tail());
        }
    }
    ~HeadlessDriver() override {
        close_created_sessions();
        // A sanitizer report in the child ends it with a failure status, and is seen only here.
        const int status = end();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            const std::string how = WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                                                      : "signal " + std::to_string(WTERMSIG(status));
            ADD_FAILURE() << "orvane-headless ended with " << how << "; the end of its log:\n" << log_tail();
        }
    }
    pid_t core_pid() const override { return pid_; }
    std::optional<size_t> registry_size() override { return std::nullopt; }

protected:
    CallResult run(const std::string& command, const Json& args) override {
        std::string line = Json{{"cmd", command}, {"args", args}}.dump() + "\n";
        for (size_t done = 0; done < line.size();) {
            const ssize_t n = ::write(input_, line.data() + done, line.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return {false, nullptr, "driver input closed"};
            done += static_cast<size_t>(n);
        }
        std::unique_lock lock(replies_mutex_);
        if (!reply_arrived_.wait_for(lock, std::chrono::seconds(30), [&] { return !replies_.empty() || ended_; }) ||
            replies_.empty()) {
            return {false, nullptr, "no reply from orvane-headless"};
        }
        const Json reply = std::move(replies_.front());
        replies_.pop_front();
        if (reply.contains("ok")) return {true, reply["ok"], {}};
        return {false, nullptr, reply.value("err", std::string("malformed reply"))};
    }

private:
    // Lets the child leave at the end of its input and returns its wait status.
    int end() {
        ::close(input_);
        output_reader_.join();
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        return status;
    }

    std::string log_tail() const {
        const off_t size = ::lseek(log_.get(), 0, SEEK_END);
        std::string tail(static_cast<size_t>(std::clamp<off_t>(size, 0, 8192)), '\0');
        const ssize_t n = ::pread(log_.get(), tail.data(), tail.size(), size - static_cast<off_t>(tail.size()));
        tail.resize(static_cast<size_t>(std::max<ssize_t>(n, 0)));
        return tail;
    }

    void read_lines(int fd) {
        std::FILE* stream = ::fdopen(fd, "r");
        char* buffer = nullptr;
        size_t capacity = 0;
        ssize_t length;
        while ((length = ::getline(&buffer, &capacity, stream)) > 0) {
            const Json line = Json::parse(std::string_view(buffer, static_cast<size_t>(length)), nullptr, false);
            if (line.is_object() && line.contains("event")) {
                record(line["event"].get<std::string>(), line["payload"]);
            } else {
                std::lock_guard lock(replies_mutex_);
                replies_.push_back(line);
                reply_arrived_.notify_all();
            }
        }
        std::free(buffer);
        std::fclose(stream);
        std::lock_guard lock(replies_mutex_);
        ended_ = true;
        reply_arrived_.notify_all();
    }

    UniqueFd log_{::open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600)};  // the child's standard error
    pid_t pid_ = -1;
    int input_ = -1;
    std::thread output_reader_;
    std::mutex replies_mutex_;
    std::condition_variable reply_arrived_;
    std::deque<Json> replies_;
    bool ended_ = false;
};

enum class DriverKind { InProcess, Headless };

inline std::unique_ptr<SessionDriver> make_driver(DriverKind kind) {
    if (kind == DriverKind::InProcess) return std::make_unique<InProcessDriver>();
    return std::make_unique<HeadlessDriver>();
}

}  // namespace orvane::testing
