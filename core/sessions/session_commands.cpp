#include "sessions/session_commands.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "base/log.h"
#include "platform/posix/pty.h"
#include "platform/posix/random.h"
#include "sessions/output_pump.h"
#include "sessions/session_state.h"
#include "sessions/shell_launch.h"

namespace orvane {
namespace {

constexpr TerminalSize kInitialSize{30, 120};
// How long a hung-up shell may take to exit (passing the hang-up on to its jobs) before it is killed.
constexpr std::chrono::milliseconds kHangUpGrace{200};
// Input that a program has not read yet may wait up to this much; a paste beyond it is refused.
constexpr size_t kWaitingInputLimit = 8 << 20;

// A shell that started but could not be registered is ended and reaped here: released unreaped,
// it would die of the hang-up and stay a zombie, since nothing else would wait for it.
Reply abandon(ChildProcess& shell, std::string message) {
    shell.hang_up_and_reap(kHangUpGrace);
    return Reply::fail(std::move(message));
}

std::optional<std::string> queue_input(PtyWriter& writer, const std::string& data) {
    const size_t waiting = writer.waiting();
    if (waiting + data.size() > kWaitingInputLimit) {
        return "input not sent: " + std::to_string(waiting) + " bytes already wait for the program to read them, and " +
               std::to_string(data.size()) + " more would pass the limit of 8 MiB";
    }
    return writer.write(data);
}

// Runs `act` on one locked part of a session while the registry stays locked, so the session
// cannot be closed meanwhile; `act` returns a refusal message or nothing.
template <class Part, class Act>
Reply with_session_part(SessionState& state, const std::string& id, BreakableLock<Part> TerminalSession::*part,
                        Act act) {
    auto sessions = state.sessions.acquire();
    if (!sessions) return Reply::fail(state.sessions.broken_message());
    const auto found = sessions->find(id);
    if (found == sessions->end()) return Reply::fail("session not found");
    BreakableLock<Part>& lock = (*found->second).*part;
    auto held = lock.acquire();
    if (!held) return Reply::fail(lock.broken_message());
    if (auto refused = act(*held)) return Reply::fail(*refused);
    return Reply::ok();
}

// Ends a session already taken out of the registry; the refusal message when its shell's lock
// is broken (the session is dropped all the same, which still closes its terminal).
std::optional<std::string> end_session(std::shared_ptr<TerminalSession> session) {
    std::optional<ChildProcess> shell;
    {
        auto child = session->child.acquire();
        if (!child) {
            std::string message = session->child.broken_message();
            session.reset();
            return message;
        }
        shell.emplace(std::move(*child));
    }
    // The shell is hung up before its terminal closes: a shell that first sees its terminal end
    // exits as if told to, leaving its background jobs running. Dropping the session closes the
    // terminal, drops input still waiting and wakes the output thread.
    shell->hang_up_and_reap(kHangUpGrace, [&session] { session.reset(); });
    return std::nullopt;
}

}  // namespace

Reply create_session(SessionState& state, EventSink& events, const std::optional<std::string>& shell,
                     const std::optional<std::string>& cwd) {
    auto id = random_uuid_v4();
    if (!id.uuid) return Reply::fail(id.error);

    // A given shell, even an empty string, names one program started without arguments.
    const std::string program = shell ? *shell : default_shell_program(std::getenv("SHELL"));

    auto pty = open_pty(kInitialSize);
    if (!pty) return Reply::fail(pty.error());

    ProgramLaunch launch{program, build_shell_environment(application_environment()), std::nullopt};
    launch.working_directory = choose_working_directory(cwd, launch.environment);

    auto child = start_in_terminal(*pty, launch);
    if (!child) return Reply::fail(child.error());
    pty->child_side.reset();  // the shell holds the child side now; the core keeps none

    auto reader = pty->master.make_reader(*child);
    if (!reader) return abandon(*child, reader.error());
    PtyWriter writer = pty->master.make_writer(state.input_pump);

    auto session = std::make_shared<TerminalSession>(std::move(pty->master), std::move(writer), std::move(*child));
    log_line("created session " + *id.uuid);

    {
        auto sessions = state.sessions.acquire();
        if (!sessions) {
            auto shell_process = session->child.acquire();
            if (shell_process) shell_process->hang_up_and_reap(kHangUpGrace);
            return Reply::fail(state.sessions.broken_message());
        }
        (*sessions)[*id.uuid] = session;
    }
    session.reset();  // the registry is the only owner from here on

    try {
        start_output_thread(std::move(*reader), *id.uuid, events);
    } catch (const std::system_error& failure) {
        // Without its output thread the session is useless: take it back out and end its shell.
        std::string message = std::string("could not start the output thread: ") + failure.what();
        close_session(state, *id.uuid);
        return Reply::fail(std::move(message));
    }
    return Reply::ok(Json{{"id", *id.uuid}});
}

Reply write_session(SessionState& state, const std::string& id, const std::string& data) {
    return with_session_part(state, id, &TerminalSession::writer,
                             [&](PtyWriter& writer) { return queue_input(writer, data); });
}

Reply resize_session(SessionState& state, const std::string& id, uint16_t cols, uint16_t rows) {
    return with_session_part(state, id, &TerminalSession::master,
                             [&](PtyMaster& master) { return master.resize(TerminalSize{rows, cols}); });
}

Reply close_session(SessionState& state, const std::string& id) {
    std::shared_ptr<TerminalSession> session;
    {
        auto sessions = state.sessions.acquire();
        if (!sessions) return Reply::fail(state.sessions.broken_message());
        const auto found = sessions->find(id);
        if (found == sessions->end()) return Reply::ok();  // unknown or already closed: nothing to do
        session = std::move(found->second);
        sessions->erase(found);
    }
    if (auto refused = end_session(std::move(session))) return Reply::fail(std::move(*refused));
    return Reply::ok();
}

Reply close_all_sessions(SessionState& state) {
    SessionMap taken;
    {
        auto sessions = state.sessions.acquire();
        if (!sessions) return Reply::fail(state.sessions.broken_message());
        taken.swap(*sessions);
    }
    const size_t count = taken.size();
    // Each shell gets its grace at the same time, so a dozen busy shells take one grace, not twelve.
    std::vector<std::thread> enders;
    for (auto& [id, session] : taken) {
        try {
            enders.emplace_back([session = std::move(session)]() mutable { end_session(std::move(session)); });
        } catch (const std::system_error&) {
            end_session(std::move(session));
        }
    }
    for (std::thread& ender : enders) ender.join();
    return Reply::ok(Json(count));
}

}  // namespace orvane
