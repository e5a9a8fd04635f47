// Claude Code's record of a running interactive process, sessions/PID.json: the session that
// very process holds now (rewritten after /clear), trusted only for the process it names.
#include <string>

#include "agents/agent_commands.h"
#include "agents/agent_files.h"
#include "agents/record_json.h"
#include "agents/session_id.h"
#include "platform/posix/paths.h"

namespace orvane {
namespace {

// The record is a few hundred bytes; anything far larger is not one.
constexpr uint64_t kRecordBytes = 64 * 1024;

Json string_or_null(const Record& record, const char* key) {
    const std::string* value = string_member(record, key);
    return value != nullptr ? Json(*value) : Json(nullptr);
}

// Whether the record names the process `pid` started at `start_time`; a pid reused by a later
// process, or a record left by one that died, does not match.
bool names_process(const Record& record, int64_t pid, uint64_t start_time) {
    const auto found = record.find("pid");
    if (found == record.end() || !found->is_number_integer() || found->get<int64_t>() != pid) return false;
    const std::string* started = string_member(record, "procStart");
    return started != nullptr && *started == std::to_string(start_time);
}

}  // namespace

Reply get_claude_process_session(int64_t pid, uint64_t start_time) {
    const Result<std::string> home = home_dir();
    if (!home) return Reply::fail(home.error());
    const std::string path = join_path(join_path(join_path(*home, ".claude"), "sessions"), std::to_string(pid) + ".json");
    const Result<std::string> text = read_record_file(path, RecordPart::whole, kRecordBytes);
    if (!text) return Reply::ok();  // no record (the process is not interactive or has ended) or not a file
    const std::optional<Record> record = parse_record(*text);
    if (!record || !record->is_object() || !names_process(*record, pid, start_time)) return Reply::ok();
    const std::string* session_id = string_member(*record, "sessionId");
    if (session_id == nullptr || !is_safe_session_id(*session_id)) return Reply::ok();

    Json session(Json::value_t::object);
    auto& members = *session.get_ptr<Json::object_t*>();
    members.emplace_back("session_id", *session_id);
    members.emplace_back("cwd", string_or_null(*record, "cwd"));
    members.emplace_back("status", string_or_null(*record, "status"));
    const auto updated = record->find("updatedAt");
    members.emplace_back("updated_at", updated != record->end() && updated->is_number_integer() ? Json(int64_member_or_zero(*record, "updatedAt")) : Json(nullptr));
    return Reply::ok(std::move(session));
}

}  // namespace orvane
