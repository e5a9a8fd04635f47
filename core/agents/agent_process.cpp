/*
 * Tells which agent a process runs from its arguments, and picks a terminal's foreground processes
 * out of a process snapshot. Recognition tries the program's base name first; only for a
 * JavaScript runtime does it look for the script argument and judge that by file name, then by
 * package folder. The tree walk is separate: it indexes the snapshot by parent, finds the topmost
 * members of the group and descends from each.
 */
#include "agents/agent_process.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

namespace orvane {
namespace {

struct KnownAgent {
    AgentKind kind;
    std::string_view name;
    std::string_view package;  // the npm package its script lives in
};

// A new AgentKind needs a row here and also a case in agent_kind_name, which does not read this
// table.
constexpr std::array<KnownAgent, 3> kAgents{{
    {AgentKind::claude, "claude", "@anthropic-ai/claude-code"},
    {AgentKind::codex, "codex", "@openai/codex"},
    {AgentKind::gemini, "gemini", "@google/gemini-cli"},
}};

std::string_view base_name(std::string_view path) {
    const size_t slash = path.rfind('/');
    // The result is a view into `path`, so it lives no longer than that text.
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::optional<AgentKind> kind_of_program_name(std::string_view name) {
    if (name == "claude.exe") return AgentKind::claude;  // the name npm's package gives it
    for (const KnownAgent& agent : kAgents) {
        if (name == agent.name) return agent.kind;
    }
    return std::nullopt;
}

std::optional<AgentKind> kind_of_script(std::string_view script) {
    std::string_view name = base_name(script);
    for (std::string_view extension : {".js", ".mjs", ".cjs"}) {
        if (name.ends_with(extension)) {
            name.remove_suffix(extension.size());
            break;
        }
    }
    // The file name decides first. A script with a general name, such as
    // ".../@google/gemini-cli/dist/index.js", is told by its folder below.
    if (auto kind = kind_of_program_name(name)) return kind;
    for (const KnownAgent& agent : kAgents) {
        // "…/@openai/codex/bin/codex.js", but not "…/@openai/codex-sdk/…".
        const std::string folder = "/" + std::string(agent.package) + "/";
        if (script.find(folder) != std::string_view::npos) return agent.kind;
    }
    return std::nullopt;
}

// Runtime options that take the next argument as their value.
bool takes_value(std::string_view option) {
    // Matches the separate form only. "--loader=x.mjs" carries its value itself, so the argument
    // after it must not be skipped.
    return option == "-r" || option == "--require" || option == "--import" || option == "--loader" ||
           option == "--experimental-loader" || option == "-C" || option == "--conditions" ||
           option == "--title" || option == "--env-file" || option == "--preload";
}

// The script a JavaScript runtime is given: its first argument that is not an option; nothing
// when it evaluates code given on its command line instead.
std::optional<std::string_view> runtime_script(const std::vector<std::string>& argv) {
    for (size_t i = 1; i < argv.size(); ++i) {
        const std::string_view arg = argv[i];
        // Checked only ahead of the script: in `node codex.js -p` the loop has already returned
        // codex.js, and -p belongs to the script.
        if (arg == "-e" || arg == "--eval" || arg == "-p" || arg == "--print") return std::nullopt;
        // Ends the options, so the next argument is the script even if it starts with a dash.
        if (arg == "--") return i + 1 < argv.size() ? std::optional<std::string_view>(argv[i + 1]) : std::nullopt;
        if (arg.starts_with("-")) {
            // Without this skip, `node -r ./hook.js codex.js` would give ./hook.js as the script.
            if (takes_value(arg)) ++i;
            continue;
        }
        return arg;
    }
    return std::nullopt;
}

}  // namespace

const char* agent_kind_name(AgentKind kind) {
    switch (kind) {
        case AgentKind::claude: return "claude";
        case AgentKind::codex: return "codex";
        case AgentKind::gemini: return "gemini";
    }
    return "";
}

std::optional<AgentKind> agent_kind_from_name(std::string_view name) {
    for (const KnownAgent& agent : kAgents) {
        if (name == agent.name) return agent.kind;
    }
    return std::nullopt;
}

std::optional<AgentKind> recognise_agent(const std::vector<std::string>& argv) {
    // Kernel threads, for one, have no arguments, and argv[0] is read next.
    if (argv.empty()) return std::nullopt;
    const std::string_view program = base_name(argv[0]);
    if (auto kind = kind_of_program_name(program)) return kind;
    // Stops `bash /x/codex` from counting as the agent: a script argument is judged for these
    // runtimes alone.
    if (program != "node" && program != "nodejs" && program != "bun") return std::nullopt;
    const std::optional<std::string_view> script = runtime_script(argv);
    return script ? kind_of_script(*script) : std::nullopt;
}

std::vector<TreeMember> foreground_tree(const std::vector<ProcessStat>& processes, pid_t group) {
    // Indexes every process, not just the group, because descendants may have moved to another
    // group. The pointers refer into `processes`, which stays unchanged during the call.
    std::unordered_map<pid_t, std::vector<const ProcessStat*>> children;
    std::unordered_set<pid_t> in_group;
    for (const ProcessStat& process : processes) {
        children[process.ppid].push_back(&process);
        if (process.pgrp == group) in_group.insert(process.pid);
    }
    for (auto& [parent, list] : children) {
        std::sort(list.begin(), list.end(), [](const ProcessStat* a, const ProcessStat* b) { return a->pid < b->pid; });
    }
    std::vector<TreeMember> members;
    std::unordered_set<pid_t> listed;
    // A group member's tree is walked from the member whose parent is outside the group, so that
    // every process hangs under its own parent; the listed set also ends any cycle a pid reused
    // mid-scan could make.
    auto walk = [&](const ProcessStat& root) {
        std::vector<std::pair<const ProcessStat*, int>> stack{{&root, 0}};
        while (!stack.empty()) {
            const auto [process, depth] = stack.back();
            stack.pop_back();
            if (!listed.insert(process->pid).second) continue;
            // Copies the record, so the result does not depend on `processes` staying alive.
            members.push_back({*process, depth});
            const auto found = children.find(process->pid);
            if (found == children.end()) continue;
            // Pushed in reverse because the stack pops the last one first: children 12 and 15 go
            // in as 15, 12, so 12 and its whole subtree come out before 15.
            for (auto it = found->second.rbegin(); it != found->second.rend(); ++it) stack.push_back({*it, depth + 1});
        }
    };
    std::vector<const ProcessStat*> roots;
    for (const ProcessStat& process : processes) {
        // With shell 100 in its own group, job 200 under it and 201 under 200, both in group 200,
        // only 200 is a root and 201 follows at depth 1.
        if (process.pgrp == group && !in_group.contains(process.ppid)) roots.push_back(&process);
    }
    std::sort(roots.begin(), roots.end(), [](const ProcessStat* a, const ProcessStat* b) { return a->pid < b->pid; });
    // A root may also descend from an earlier root through a process outside the group. It is then
    // listed already, and its own walk adds nothing.
    for (const ProcessStat* root : roots) walk(*root);
    return members;
}

}  // namespace orvane
