// Claude Code's prompt history: the newest line for a project directory names its session.
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "agents/agent_commands.h"
#include "agents/agent_files.h"
#include "agents/record_json.h"
#include "platform/posix/paths.h"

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

// Whether `line` can be an entry of the project, decided without parsing it: a matching line
// holds a string literal that decodes, trailing '/' removed, to `target`. Most lines have no
// escapes, so the decoded target stands in them as it is; in lines with escapes, each literal
// is decoded (one with a \u escape counts as a possible match). Valid JSON has strings only
// between unescaped quotes, so the scan sees each of them; invalid lines are parsed and fail.
bool may_name_project(std::string_view line, std::string_view target) {
    if (target.empty()) return true;  // a line without a project string names the empty one
    if (line.find('\\') == std::string_view::npos) return line.find(target) != std::string_view::npos;
    std::string decoded;
    for (size_t i = line.find('"'); i != std::string_view::npos; i = line.find('"', i + 1)) {
        decoded.clear();
        bool undecoded = false;
        for (++i; i < line.size() && line[i] != '"'; ++i) {
            if (line[i] != '\\') {
                decoded += line[i];
                continue;
            }
            if (++i == line.size()) break;
            switch (line[i]) {
                case 'b': decoded += '\b'; break;
                case 'f': decoded += '\f'; break;
                case 'n': decoded += '\n'; break;
                case 'r': decoded += '\r'; break;
                case 't': decoded += '\t'; break;
                case '"': case '\\': case '/': decoded += line[i]; break;
                default: undecoded = true;
            }
        }
        if (i >= line.size() || undecoded || trim_trailing_slashes(decoded) == target) return true;
    }
    return false;
}

Reply latest_session(const std::string& project_path, std::optional<int64_t> min_ts_ms) {
    const Result<std::string> home = home_dir();
    if (!home) return Reply::fail(home.error());
    const std::string history = join_path(join_path(*home, ".claude"), "history.jsonl");
    if (!has_metadata(history)) return Reply::ok();
    const Result<std::string> tail = read_record_file(history, RecordPart::tail, kTailBytes);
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
