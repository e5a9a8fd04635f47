// The agents' record readers: fuzzed bytes become Claude Code's prompt history, Codex CLI's
// history and a Gemini CLI chat file (whole document and append log), and each lookup must
// answer what a plain walk over the same lines with nlohmann's parser finds. The first input
// line is the project folder asked about; the rest is the record file.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agents/agent_commands.h"
#include "agents/agent_files.h"
#include "base/json.h"
#include "base/text.h"
#include "scratch_home.h"

namespace {

using orvane::Json;
using orvane::fuzzing::check;
using orvane::fuzzing::ScratchHome;
using Record = nlohmann::json;

// Non-empty pieces between line feeds, first to last.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::optional<Record> parse(std::string_view text) {
    Record record = Record::parse(text, nullptr, /*allow_exceptions=*/false);
    if (record.is_discarded()) return std::nullopt;
    return record;
}

const Record* member(const Record& record, const char* key) {
    if (!record.is_object() || !record.contains(key)) return nullptr;
    return &record[key];
}

Json string_or_null(const Record* value) {
    return value != nullptr && value->is_string() ? Json(value->get<std::string>()) : Json(nullptr);
}

// The newest entry whose project trims to the target names the session.
Json expected_claude(std::string_view history, std::string_view target) {
    const std::vector<std::string_view> lines = lines_of(history);
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        const std::optional<Record> entry = parse(*line);
        if (!entry) continue;
        const Record* project = member(*entry, "project");
        const std::string text = project != nullptr && project->is_string() ? project->get<std::string>() : "";
        if (orvane::trim_trailing_slashes(text) != orvane::trim_trailing_slashes(target)) continue;
        return string_or_null(member(*entry, "sessionId"));
    }
    return nullptr;
}

int64_t int64_or_zero(const Record* value) {
    if (value == nullptr) return 0;
    if (value->is_number_unsigned()) {
        const uint64_t n = value->get<uint64_t>();
        return n <= static_cast<uint64_t>(INT64_MAX) ? static_cast<int64_t>(n) : 0;
    }
    return value->is_number_integer() ? value->get<int64_t>() : 0;
}

Json expected_codex_recent(std::string_view history) {
    Json entries = Json::array();
    for (const std::string_view line : lines_of(history)) {
        const std::optional<Record> entry = parse(line);
        if (!entry) continue;
        const Record* id = member(*entry, "session_id");
        if (id == nullptr || !id->is_string()) continue;
        entries.push_back(Json{{"session_id", id->get<std::string>()}, {"ts", int64_or_zero(member(*entry, "ts"))}});
    }
    return entries;
}

// nullopt when the newest line is no JSON: the lookup then fails.
std::optional<Json> expected_codex_latest(std::string_view history) {
    const std::vector<std::string_view> lines = lines_of(history);
    if (lines.empty()) return Json(nullptr);
    const std::optional<Record> entry = parse(orvane::to_utf8_lossy(lines.back()));
    if (!entry) return std::nullopt;
    return string_or_null(member(*entry, "session_id"));
}

std::optional<Json> expected_gemini(std::string_view chat) {
    const std::optional<Record> record = parse(chat);
    if (!record) return std::nullopt;
    return string_or_null(member(*record, "sessionId"));
}

void check_reply(const orvane::Reply& reply, const std::optional<Json>& expected) {
    if (!expected) {
        check(!reply.is_ok() && !reply.error().empty());
        return;
    }
    check(reply.is_ok() && reply.value() == *expected);
}

ScratchHome* g_home = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static ScratchHome home;
    g_home = &home;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const size_t feed = bytes.find('\n');
    // The project folder comes from the page, so as UTF-8 text.
    const std::string target = orvane::to_utf8_lossy(bytes.substr(0, feed));
    const std::string_view records = feed == std::string_view::npos ? std::string_view() : bytes.substr(feed + 1);
    const std::string content(records);

    g_home->write(".claude/history.jsonl", content);
    check_reply(orvane::get_claude_latest_session(target), expected_claude(records, target));

    g_home->write(".codex/history.jsonl", content);
    check_reply(orvane::get_codex_recent_sessions(std::nullopt), expected_codex_recent(records));
    check_reply(orvane::get_codex_latest_session(), expected_codex_latest(records));

    // One project folder whose marker names the target, holding one chat at a time.
    std::error_code ignored;
    std::filesystem::remove_all(g_home->home() + "/.gemini", ignored);
    g_home->write(".gemini/tmp/p/.project_root", target);
    g_home->write(".gemini/tmp/p/chats/session.json", content);
    check_reply(orvane::get_gemini_latest_session(target), expected_gemini(records));
    std::filesystem::remove(g_home->home() + "/.gemini/tmp/p/chats/session.json", ignored);
    g_home->write(".gemini/tmp/p/chats/session.jsonl", content);
    check_reply(orvane::get_gemini_latest_session(target), expected_gemini(records.substr(0, records.find('\n'))));
    return 0;
}
