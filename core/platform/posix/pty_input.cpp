/*
 * Input goes from PtyWriter::write to PtyInput::send, which tries the terminal at once and queues
 * what is left; only such a rest brings in PtyInputPump, whose thread polls the terminals and
 * drains their queues. Each PtyInput guards its queue with its own mutex and the pump guards its
 * watch list with another. The pump takes an input's mutex while holding its own, so input code
 * must not call the pump under its lock. A writer keeps a plain pointer to the pump, which must
 * therefore outlive it.
 */
#include "platform/posix/pty_input.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/posix/system_error.h"

namespace orvane {

// ---- PtyInput

size_t PtyInput::waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

PtyInput::Sent PtyInput::send(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    if (failure_) return {false, failure_};
    if (bytes.empty()) return {};
    const bool was_idle = chunks_.empty();
    chunks_.emplace_back(bytes);
    waiting_ += bytes.size();
    // Written here only when nothing waits before it, so the order always holds.
    if (was_idle) write_waiting_locked();
    if (failure_) return {false, failure_};
    return {waiting_ > 0, std::nullopt};
}

void PtyInput::stop(std::string reason) {
    std::lock_guard lock(mutex_);
    // The first failure stays the reported one, so a write error is not masked by a later stop.
    if (!failure_) failure_ = std::move(reason);
    chunks_.clear();
    offset_ = 0;
    waiting_ = 0;
}

bool PtyInput::has_waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_ > 0;
}

void PtyInput::write_waiting(bool hung_up) {
    std::lock_guard lock(mutex_);
    write_waiting_locked();
    // Tried after the write, so the terminal can still take what it has room for. If that write
    // failed, waiting_ is already 0 and its own error stands.
    if (hung_up && waiting_ > 0) fail_locked(EIO);
}

void PtyInput::fail_locked(int error) {
    failure_ = system_error_text(error);
    chunks_.clear();
    offset_ = 0;
    waiting_ = 0;
}

void PtyInput::write_waiting_locked() {
    while (!chunks_.empty()) {
        const std::string& front = chunks_.front();
        const ssize_t n = ::write(terminal_->get(), front.data() + offset_, front.size() - offset_);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) return;  // the terminal is full: the rest waits
            fail_locked(errno);
            return;
        }
        // With chunks of 10 and 5 bytes and 6 taken, offset_ is 6 and waiting_ 9; the next attempt
        // starts at byte 6 of the front chunk.
        offset_ += static_cast<size_t>(n);
        waiting_ -= static_cast<size_t>(n);
        if (offset_ < front.size()) return;  // taken in part: the terminal is full
        chunks_.pop_front();
        offset_ = 0;
    }
}

// ---- PtyInputPump

PtyInputPump::PtyInputPump() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!wake_.valid()) wake_failure_ = system_error_text(errno);
}

PtyInputPump::~PtyInputPump() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // The thread may sit in a poll without timeout; unless woken, it would never see stopping_ and
    // the join would hang.
    wake();
    if (thread_.joinable()) thread_.join();
}

std::optional<std::string> PtyInputPump::watch(std::shared_ptr<PtyInput> input) {
    {
        std::lock_guard lock(mutex_);
        if (wake_failure_) return wake_failure_;
        if (std::find(watched_.begin(), watched_.end(), input) == watched_.end()) watched_.push_back(input);
        if (!running_) {
            // A finished run has left run() already, or is about to without taking the lock again.
            if (thread_.joinable()) thread_.join();
            try {
                thread_ = std::thread([this] { run(); });
            } catch (const std::system_error& failure) {
                // No run means the list was empty before, so the last entry is the one just added.
                watched_.pop_back();
                return std::string("could not start the input writer: ") + failure.what();
            }
            running_ = true;
        }
    }
    // A thread already polling works on an older list and must come round to include this
    // terminal.
    wake();
    return std::nullopt;
}

void PtyInputPump::wake() {
    if (!wake_.valid()) return;
    const uint64_t one = 1;
    // An eventfd write of 1 cannot block or fail short of counter overflow.
    [[maybe_unused]] const ssize_t n = ::write(wake_.get(), &one, sizeof one);
}

std::vector<std::shared_ptr<PtyInput>> PtyInputPump::still_waiting() {
    std::erase_if(watched_, [&](const std::shared_ptr<PtyInput>& input) { return stopping_ || !input->has_waiting(); });
    if (watched_.empty()) running_ = false;
    // The copy lets the thread poll and write without mutex_, and keeps each input and its
    // descriptor alive meanwhile.
    return watched_;
}

void PtyInputPump::run() {
    std::vector<pollfd> polled;
    for (;;) {
        std::vector<std::shared_ptr<PtyInput>> inputs;
        {
            std::lock_guard lock(mutex_);
            inputs = still_waiting();
            if (inputs.empty()) return;
        }
        polled.assign(1, pollfd{wake_.get(), POLLIN, 0});
        for (const auto& input : inputs) polled.push_back(pollfd{input->terminal(), POLLOUT, 0});
        if (::poll(polled.data(), polled.size(), -1) < 0) continue;  // EINTR, or out of memory: retry
        if (polled[0].revents != 0) {
            // Reading resets the eventfd counter; left unread, it would make every later poll
            // return at once.
            uint64_t count;
            [[maybe_unused]] const ssize_t n = ::read(wake_.get(), &count, sizeof count);
        }
        for (size_t i = 0; i < inputs.size(); ++i) {
            const short events = polled[i + 1].revents;
            if (events != 0) inputs[i]->write_waiting((events & (POLLHUP | POLLERR)) != 0);
        }
    }
}

// ---- PtyWriter

PtyWriter::~PtyWriter() {
    if (!input_) return;
    // Stopped before the wake, so the thread finds nothing waiting and drops the input.
    input_->stop("the session is closed");
    pump_->wake();
}

std::optional<std::string> PtyWriter::write(std::string_view bytes) {
    PtyInput::Sent sent = input_->send(bytes);
    if (sent.failure) return sent.failure;
    if (!sent.rest_waits) return std::nullopt;
    if (auto failure = pump_->watch(input_)) {
        input_->stop(*failure);
        return failure;
    }
    return std::nullopt;
}

}  // namespace orvane
