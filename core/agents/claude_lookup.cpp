// Claude Code's prompt history: the newest line for a project directory names its session.
#include <cstdint>
#include <limits>
#include <optional>

#include "agents/agent_commands.h"
#include "agents/agent_files.h"
#include "agents/record_json.h"
#include "platform/paths.h"

namespace orvane {
namespace {

constexpr uint64_t kTailBytes = 1024 * 1024;
constexpr int64_t kOneTrillion = 1000000000000;

// Entries carry seconds or milliseconds; up to one trillion (included) they are seconds.
int64_t entry_millis(const Record& entry) {
    const int64_t t = int64_member_or_zero(entry, "timestamp");
    if (t > kOneTrillion) return t;
    constexpr int64_t kLowest = std::numeric_limits<int64_t>::min() / 1000;
    return t < kLowest ? std::numeric_limits<int64_t>::min() : t * 1000;
}

// Without a backslash every string in the line stands there as it decodes, so a project that
// trims to `target` leaves `target` in the raw line: lines without it need no parsing.
bool may_name_project(std::string_view line, std::string_view target) {
    return line.find('\\') != std::string_view::npos || line.find(target) != std::string_view::npos;
}

Reply latest_session(const std::string& project_path, std::optional<int64_t> min_ts_ms) {
    const Result<std::string> home = home_dir();
    if (!home) return Reply::fail(home.error());
    const std::string history = join_path(join_path(*home, ".claude"), "history.jsonl");
    if (!has_metadata(history)) return Reply::ok();
    const Result<std::string> tail = read_file_tail(history, kTailBytes);
    if (!tail) return Reply::fail(tail.error());

    const std::string_view target = trim_trailing_slashes(project_path);
    Json answer = nullptr;
    for_each_line_newest_first(*tail, [&](std::string_view line) {
        if (!may_name_project(line, target)) return false;
        const std::optional<Record> entry = parse_record(line);
        if (!entry) return false;
        const std::string* project = string_member(*entry, "project");
        if (trim_trailing_slashes(project != nullptr ? *project : std::string_view()) != target) return false;
        if (min_ts_ms && entry_millis(*entry) < *min_ts_ms) return false;
        if (const std::string* id = string_member(*entry, "sessionId")) answer = *id;
        return true;
    });
    return Reply::ok(std::move(answer));
}

}  // namespace

Reply get_claude_latest_session(const std::string& project_path) { return latest_session(project_path, std::nullopt); }

Reply get_claude_latest_session_after(const std::string& project_path, int64_t min_ts_ms) {
    return latest_session(project_path, min_ts_ms);
}

}  // namespace orvane
