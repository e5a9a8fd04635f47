#pragma once
// Input for terminals, written without ever blocking the caller. What a terminal does not take at
// once waits, in order, until one shared writer thread hands it over as the terminal takes it.
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/posix/unique_fd.h"

namespace orvane {

// The input waiting for one terminal: shared by the session's writer and the input pump.
class PtyInput {
public:
    explicit PtyInput(SharedFd terminal) : terminal_(std::move(terminal)) {}

    // Bytes given but not yet taken by the terminal.
    size_t waiting() const;
    // Writes what the terminal takes now and keeps the rest waiting; true when some waits.
    // Once a write to the terminal has failed, every later send fails with that error.
    struct Sent {
        bool rest_waits = false;
        std::optional<std::string> failure;
    };
    Sent send(std::string_view bytes);
    // Drops the waiting input and refuses everything later with `reason`.
    void stop(std::string reason);

    // For the pump: true while input waits and can still be written.
    bool has_waiting() const;
    // For the pump: writes waiting input as far as the terminal takes it now. When nobody holds
    // the terminal's program side any more (`hung_up`), what it does not take now never goes:
    // the input fails as a write to a hung-up terminal does.
    void write_waiting(bool hung_up);
    int terminal() const { return terminal_->get(); }

private:
    void write_waiting_locked();
    void fail_locked(int error);

    const SharedFd terminal_;  // non-blocking
    mutable std::mutex mutex_;
    std::deque<std::string> chunks_;  // guarded; the front one is written from `offset_` on
    size_t offset_ = 0;
    size_t waiting_ = 0;
    std::optional<std::string> failure_;
};

// The one thread that writes waiting input to every terminal as each takes it. It runs only while
// some input waits, so a process whose terminals take their input at once has no such thread.
class PtyInputPump {
public:
    PtyInputPump();
    ~PtyInputPump();  // drops what still waits and joins the thread
    PtyInputPump(const PtyInputPump&) = delete;
    PtyInputPump& operator=(const PtyInputPump&) = delete;

    // Takes `input` into the pump's care until nothing of it waits; the error text when the
    // thread cannot be started.
    std::optional<std::string> watch(std::shared_ptr<PtyInput> input);
    // Wakes the thread so that it lets go of input that no longer waits.
    void wake();

private:
    void run();
    // Under `mutex_`: the inputs that still wait, forgetting the others; ends the run when none.
    std::vector<std::shared_ptr<PtyInput>> still_waiting();

    UniqueFd wake_;  // eventfd
    std::optional<std::string> wake_failure_;
    std::mutex mutex_;
    std::vector<std::shared_ptr<PtyInput>> watched_;  // guarded
    bool running_ = false;                           // guarded: the thread is in run()
    bool stopping_ = false;                          // guarded
    std::thread thread_;
};

// A session's input stream: every write is accepted at once or refused, never waited for.
class PtyWriter {
public:
    PtyWriter(std::shared_ptr<PtyInput> input, PtyInputPump& pump) : input_(std::move(input)), pump_(&pump) {}
    PtyWriter(PtyWriter&&) = default;
    PtyWriter& operator=(PtyWriter&&) = delete;
    ~PtyWriter();  // input still waiting is dropped

    size_t waiting() const { return input_->waiting(); }
    // Hands `bytes` to the terminal in order after everything written before; the system error
    // text once the terminal's input has failed.
    std::optional<std::string> write(std::string_view bytes);

private:
    std::shared_ptr<PtyInput> input_;
    PtyInputPump* pump_;
};

}  // namespace orvane
