#pragma once
// Which agent a process runs, told from its arguments alone, and the processes of a terminal's
// foreground group with their descendants. Pure functions over what /proc gave.
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/process_table.h"

namespace orvane {

enum class AgentKind { claude, codex, gemini };

// "claude", "codex" or "gemini".
const char* agent_kind_name(AgentKind kind);
// The kind of one of those names; nothing for any other text.
std::optional<AgentKind> agent_kind_from_name(std::string_view name);

// The agent whose code `argv` runs: a native program named after it, or a JavaScript runtime
// (node, nodejs, bun) given its script (named after it, or inside its npm package). Launchers
// that only start it (npx, npm exec, shells, wrapper scripts) are not it: their child is.
std::optional<AgentKind> recognise_agent(const std::vector<std::string>& argv);

struct TreeMember {
    ProcessStat stat;
    int depth = 0;  // 0 for a process whose parent is not listed
};

// The processes of `group` and all their descendants, in any group, each tree in pre-order with
// children by pid. Each process appears once.
std::vector<TreeMember> foreground_tree(const std::vector<ProcessStat>& processes, pid_t group);

}  // namespace orvane
