// The command table: any command name with any arguments gets a reply, never a crash, and the
// reply crosses the bridge as JSON. The input is the name, a line feed and the arguments' text,
// parsed as the window shell parses a message (text that is no JSON becomes a JSON string).
//
// Everything happens inside a scratch HOME with a few agent records, a saved project and a
// named pipe: absolute paths in the arguments are taken under the scratch folder and ".." is
// defused, so no input reads or writes the real disk or waits on a device.
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "app/command_table.h"
#include "base/json_text.h"
#include "base/log.h"
#include "base/text.h"
#include "scratch_home.h"
#include "sessions/session_state.h"

namespace {

using orvane::Json;
using orvane::fuzzing::check;
using orvane::fuzzing::ScratchHome;

class NoEvents : public orvane::EventSink {
public:
    std::optional<std::string> emit(std::string_view, std::string) override { return std::nullopt; }
};

void make_codex_database(const std::string& path) {
    sqlite3* db = nullptr;
    check(sqlite3_open(path.c_str(), &db) == SQLITE_OK);
    check(sqlite3_exec(db,
                       "CREATE TABLE threads (id TEXT PRIMARY KEY, rollout_path TEXT, created_at INTEGER, "
                       "created_at_ms INTEGER, source TEXT, title TEXT, cwd TEXT);"
                       "INSERT INTO threads VALUES ('t1', '/r', 1700000000, 1700000000000, 'cli', 'x', '/work');",
                       nullptr, nullptr, nullptr) == SQLITE_OK);
    sqlite3_close(db);
}

struct Scratch {
    ScratchHome home;
    std::set<std::string> state_files;

    Scratch() {
        home.write(".pinloom/state/saved.json", R"({"projectPath":"/work","lastUsed":1700000000,"windows":[]})");
        home.write(".pinloom/state/broken.json", R"({"projectPath":"/cut)");
        home.write(".claude/history.jsonl",
                   "{\"project\":\"/work\",\"sessionId\":\"c1\",\"timestamp\":1700000000}\n{\"project\":\"/w\\u006frk/\"\n");
        home.write(".codex/history.jsonl", "{\"session_id\":\"x1\",\"ts\":1}\n{\"session_id\":\"x2\",\"ts\":2}\n");
        make_codex_database(home.home() + "/.codex/state_1.sqlite");
        home.write(".gemini/tmp/abc/.project_root", "/work");
        home.write(".gemini/tmp/abc/chats/session-1.json", R"({"sessionId":"g1","messages":[]})");
        home.write("files/notes.txt", "hello\n\xff\xfe world");
        check(::mkfifo((home.home() + "/files/pipe").c_str(), 0600) == 0);
        for (const auto& entry : std::filesystem::directory_iterator(state_dir())) state_files.insert(entry.path());
    }

    std::string state_dir() const { return home.home() + "/.pinloom/state"; }

    // Drops what a saving command added, so that every input starts from the same disk.
    void forget_saves() const {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(state_dir(), ignored)) {
            if (!state_files.contains(entry.path())) std::filesystem::remove_all(entry.path(), ignored);
        }
    }

    // Keeps every string of the arguments inside the scratch folder when used as a path.
    void confine(Json& value) const {
        if (value.is_structured()) {
            for (Json& child : value) confine(child);
            return;
        }
        if (!value.is_string()) return;
        std::string text = value.get<std::string>();
        for (size_t at = text.find(".."); at != std::string::npos; at = text.find("..", at)) text.replace(at, 2, "__");
        if (text.starts_with('/')) text = home.root() + text;
        value = text;
    }
};

Scratch* g_scratch = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static std::FILE* quiet = std::fopen("/dev/null", "w");
    orvane::set_log_stream(quiet);
    static Scratch scratch;
    g_scratch = &scratch;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const size_t feed = bytes.find('\n');
    // Names and arguments come from the page as JavaScript strings, so always as UTF-8.
    const std::string name = orvane::to_utf8_lossy(bytes.substr(0, feed));
    if (name == "create_session") return 0;  // would start real shells
    const std::string args_text =
        orvane::to_utf8_lossy(feed == std::string_view::npos ? std::string_view() : bytes.substr(feed + 1));
    orvane::ParsedJson parsed = orvane::parse_json_message(args_text);
    Json args = parsed.value ? std::move(*parsed.value) : Json(args_text);
    g_scratch->confine(args);

    orvane::SessionState sessions;
    NoEvents events;
    orvane::CoreServices services{sessions, events};
    const orvane::Reply reply = orvane::dispatch_command(services, name, args);
    if (reply.is_ok()) {
        (void)reply.value().dump();  // throws, and so fails the run, on text that is not UTF-8
    } else {
        check(!reply.error().empty());
        (void)Json(reply.error()).dump();
    }
    g_scratch->forget_saves();
    return 0;
}
