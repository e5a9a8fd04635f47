// Codex CLI's prompt history: the recent entries, and the session of the newest line.
#include <cstdint>
#include <optional>
#include <vector>

#include "agents/agent_commands.h"
#include "agents/agent_files.h"
#include "agents/record_json.h"
#include "base/text.h"
#include "platform/posix/paths.h"

namespace orvane {
namespace {

// Both lookups take the same path: find the history file under HOME, read only a bounded tail of
// it, and parse its lines as separate records. A missing file is an ordinary outcome, giving an
// empty array or an empty reply, while a file that exists but cannot be read fails with the
// reader's message. No state is kept between calls.
constexpr uint64_t kRecentTailBytes = 1024 * 1024;
constexpr uint64_t kLatestTailBytes = 64 * 1024;

// The history file's path, or the message when HOME gives none.
Result<std::string> history_path() {
    Result<std::string> home = home_dir();
    if (!home) return home;
    return Result<std::string>::ok(join_path(join_path(*home, ".codex"), "history.jsonl"));
}

// The pairs are appended straight to the object's underlying sequence, so they keep this order and
// nothing looks for a duplicate key.
Json history_entry(const std::string& session_id, int64_t ts) {
    Json entry(Json::value_t::object);
    auto& members = *entry.get_ptr<Json::object_t*>();
    members.emplace_back("session_id", session_id);
    members.emplace_back("ts", ts);
    return entry;
}

}  // namespace

Reply get_codex_recent_sessions(std::optional<uint64_t> limit) {
    const Result<std::string> path = history_path();
    if (!path) return Reply::fail(path.error());
    if (!has_metadata(*path)) return Reply::ok(Json::array());
    const Result<std::string> tail = read_record_file(*path, RecordPart::tail, kRecentTailBytes);
    if (!tail) return Reply::fail(tail.error());

    std::vector<Json> entries;
    // Lines that do not parse or have no session_id are passed over, so one bad line does not cost
    // the caller the rest.
    for_each_line(*tail, [&](std::string_view line) {
        const std::optional<Record> record = parse_record(line);
        if (!record) return;
        const std::string* session_id = string_member(*record, "session_id");
        if (session_id == nullptr) return;
        entries.push_back(history_entry(*session_id, int64_member_or_zero(*record, "ts")));
    });
    // The newest entries sit at the end, so the limit drops from the front: 120 entries with a
    // limit of 50 skip 70 and return 70 to 119. The comparison comes first, so the subtraction
    // cannot wrap.
    const size_t skipped = limit && *limit < entries.size() ? entries.size() - static_cast<size_t>(*limit) : 0;
    Json reply = Json::array();
    for (size_t i = skipped; i < entries.size(); ++i) reply.push_back(std::move(entries[i]));
    return Reply::ok(std::move(reply));
}

Reply get_codex_latest_session() {
    const Result<std::string> path = history_path();
    if (!path) return Reply::fail(path.error());
    if (!has_metadata(*path)) return Reply::ok();
    const Result<std::string> tail = read_record_file(*path, RecordPart::tail, kLatestTailBytes);
    if (!tail) return Reply::fail(tail.error());

    // The first line offered is the newest; returning true ends the walk there. The view points
    // into the tail, which must stay alive until the line is parsed.
    std::optional<std::string_view> last_line;
    for_each_line_newest_first(*tail, [&](std::string_view line) {
        last_line = line;
        return true;
    });
    if (!last_line) return Reply::ok();
    // Unlike the recent list, a cut newest line is a failure here, not something to skip.
    const Result<Record> record = parse_record_or_message(to_utf8_lossy(*last_line));
    if (!record) return Reply::fail(record.error());
    const std::string* session_id = string_member(*record, "session_id");
    return Reply::ok(session_id != nullptr ? Json(*session_id) : Json(nullptr));
}

}  // namespace orvane
