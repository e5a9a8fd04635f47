/*
 * Reports what runs in the foreground of a session's terminal and which recognised agent stands
 * for the window. It reads the foreground process group under the registry and master locks, lets
 * both go, then scans the process table and walks the tree of that group. Processes whose
 * arguments can still be read become records, and the deepest agent belonging to the group itself
 * is picked. A successful reply has pgid, processes and agent, with null for a missing group or
 * agent.
 */
#include "sessions/session_agent.h"

#include <optional>

#include "agents/agent_process.h"
#include "platform/posix/process_table.h"
#include "sessions/session_state.h"

namespace orvane {
namespace {

// The foreground group of the session's terminal; the refusal message when there is no such
// session. The registry stays locked only for this one call, not for the /proc reads.
Result<std::optional<pid_t>> foreground_group_of(SessionState& state, const std::string& id) {
    using R = Result<std::optional<pid_t>>;
    auto sessions = state.sessions.acquire();
    if (!sessions) return R::fail(state.sessions.broken_message());
    const auto found = sessions->find(id);
    if (found == sessions->end()) return R::fail("session not found");
    // The registry guard is still held here, so `found` stays valid while this waits for the
    // second lock. The order is registry first, then master.
    auto master = found->second->master.acquire();
    if (!master) return R::fail(found->second->master.broken_message());
    return R::ok(master->foreground_group());
}

Json agent_or_null(std::optional<AgentKind> kind) { return kind ? Json(agent_kind_name(*kind)) : Json(nullptr); }

Json process_record(const ProcessStat& stat, std::vector<std::string> argv, std::optional<AgentKind> kind) {
    Json record(Json::value_t::object);
    // Appending straight to the object's storage keeps the members in this order and looks for no
    // duplicates, so a key must be added once.
    auto& members = *record.get_ptr<Json::object_t*>();
    members.emplace_back("pid", stat.pid);
    members.emplace_back("ppid", stat.ppid);
    members.emplace_back("argv", std::move(argv));
    members.emplace_back("start_time", stat.start_time);
    members.emplace_back("agent", agent_or_null(kind));
    return record;
}

Json window_agent(AgentKind kind, const ProcessStat& stat) {
    Json agent(Json::value_t::object);
    auto& members = *agent.get_ptr<Json::object_t*>();
    members.emplace_back("kind", agent_kind_name(kind));
    members.emplace_back("pid", stat.pid);
    members.emplace_back("start_time", stat.start_time);
    // When the agent started, for lookups of records it made since (its chat, its thread).
    const std::optional<int64_t> started = process_start_ms(stat.start_time);
    members.emplace_back("started_at_ms", started ? Json(*started) : Json(nullptr));
    return agent;
}

Json answer(Json pgid, Json processes, Json agent) {
    Json reply(Json::value_t::object);
    auto& members = *reply.get_ptr<Json::object_t*>();
    members.emplace_back("pgid", std::move(pgid));
    members.emplace_back("processes", std::move(processes));
    members.emplace_back("agent", std::move(agent));
    return reply;
}

}  // namespace

Reply get_session_agent(SessionState& state, const std::string& id) {
    const Result<std::optional<pid_t>> group = foreground_group_of(state, id);
    if (!group) return Reply::fail(group.error());
    // A terminal without a foreground group is a successful answer, not a failure: null, an empty
    // list, null.
    if (!*group) return Reply::ok(answer(nullptr, Json::array(), nullptr));
    const Result<std::vector<ProcessStat>> table = scan_processes();
    if (!table) return Reply::fail(table.error());

    Json processes = Json::array();
    Json agent = nullptr;
    int agent_depth = -1;
    for (const TreeMember& member : foreground_tree(*table, **group)) {
        std::optional<std::vector<std::string>> argv = process_arguments(member.stat.pid, member.stat.start_time);
        if (!argv) continue;  // exited since the scan
        const std::optional<AgentKind> kind = recognise_agent(*argv);
        // Strictly deeper wins: of two agents at depth 3 the first visited stays, and an earlier
        // pick at depth 1 gives way. An agent outside the foreground group is still listed below
        // but not picked.
        if (kind && member.stat.pgrp == **group && member.depth > agent_depth) {
            agent = window_agent(*kind, member.stat);
            agent_depth = member.depth;
        }
        processes.push_back(process_record(member.stat, std::move(*argv), kind));
    }
    return Reply::ok(answer(**group, std::move(processes), std::move(agent)));
}

}  // namespace orvane
