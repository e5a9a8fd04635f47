#include <gtest/gtest.h>

#include <string>

#include "app/command_table.h"
#include "sessions/session_state.h"

namespace orvane {
namespace {

class NullEvents : public EventSink {
public:
    std::optional<std::string> emit(std::string_view, std::string) override { return std::nullopt; }
};

struct DecodeCase {
    const char* name;
    const char* command;
    const char* args;
    const char* refused_key;  // nullptr: the arguments decode and the handler runs
};

// Each refusal must name both the command and the key, and must come before the handler runs.
const DecodeCase kDecodeCases[] = {
    {"cols above cell range", "resize_session", R"({"id":"x","cols":70000,"rows":5})", "cols"},
    {"rows as digit string", "resize_session", R"({"id":"x","cols":80,"rows":"24"})", "rows"},
    {"negative cols", "resize_session", R"({"id":"x","cols":-1,"rows":24})", "cols"},
    {"fractional rows", "resize_session", R"({"id":"x","cols":80,"rows":24.5})", "rows"},
    {"missing rows", "resize_session", R"({"id":"x","cols":80})", "rows"},
    {"null id", "resize_session", R"({"id":null,"cols":80,"rows":24})", "id"},
    {"cells at the top of the range", "resize_session", R"({"id":"x","cols":65535,"rows":0})", nullptr},
    {"timestamp fraction", "get_codex_threads_after", R"({"cwd":"/","minTsMs":1.5})", "minTsMs"},
    {"timestamp negative runs", "get_codex_threads_after", R"({"cwd":"/","minTsMs":-5})", nullptr},
    {"timestamp above int64", "get_codex_threads_after", R"({"cwd":"/","minTsMs":9223372036854775808})", "minTsMs"},
    {"timestamp digit string", "get_claude_latest_session_after", R"({"projectPath":"/","minTsMs":"5"})", "minTsMs"},
    {"timestamp missing", "get_gemini_latest_session_after", R"({"projectPath":"/"})", "minTsMs"},
    {"count negative", "read_file_text", R"({"path":"/nonexistent","maxBytes":-1})", "maxBytes"},
    {"count fraction", "read_file_base64", R"({"path":"/nonexistent","maxBytes":2.0})", "maxBytes"},
    {"count digit string", "get_codex_recent_sessions", R"({"limit":"3"})", "limit"},
    {"count null is absent", "read_file_text", R"({"path":"/nonexistent","maxBytes":null})", nullptr},
    {"count at uint64 max", "read_file_text", R"({"path":"/nonexistent","maxBytes":18446744073709551615})", nullptr},
    {"text as number", "list_dir", R"({"path":5})", "path"},
    {"text missing", "load_canvas_state", R"({})", "projectPath"},
    {"optional text as number", "create_session", R"({"shell":1})", "shell"},
    {"mode missing", "set_fn_hotkey_mode", R"({})", "mode"},
    {"unknown keys ignored", "set_fn_hotkey_mode", R"({"mode":"fn","extra":[1,2]})", nullptr},
};

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, RefusesBeforeTheHandlerOrRunsIt) {
    const DecodeCase& c = GetParam();
    SessionState sessions;
    NullEvents events;
    CoreServices services{sessions, events};
    const Reply reply = dispatch_command(services, c.command, Json::parse(c.args));
    const bool refused_by_bridge =
        !reply.is_ok() && reply.error().find("invalid args") != std::string::npos;
    if (c.refused_key == nullptr) {
        EXPECT_FALSE(refused_by_bridge) << reply.error();
    } else {
        ASSERT_TRUE(refused_by_bridge) << (reply.is_ok() ? reply.value().dump() : reply.error());
        EXPECT_NE(reply.error().find(c.command), std::string::npos) << reply.error();
        EXPECT_NE(reply.error().find(std::string("`") + c.refused_key + "`"), std::string::npos) << reply.error();
    }
}

INSTANTIATE_TEST_SUITE_P(ArgumentKinds, DecodeTest, ::testing::ValuesIn(kDecodeCases),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& ch : n) if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST(Dispatch, UnknownAndWronglyCasedNamesAreRejectedByName) {
    SessionState sessions;
    NullEvents events;
    CoreServices services{sessions, events};
    for (const char* name : {"no_such_command", "List_Dir", "LOG_FRONTEND", ""}) {
        const Reply reply = dispatch_command(services, name, Json::object());
        ASSERT_FALSE(reply.is_ok()) << name;
        EXPECT_EQ(reply.error(), std::string("command ") + name + " not found");
    }
}

TEST(Dispatch, FnHotkeyModeAcceptsAnyString) {
    SessionState sessions;
    NullEvents events;
    CoreServices services{sessions, events};
    for (const char* mode : {"fn", "fn_space", "off", "anything", ""}) {
        const Reply reply = dispatch_command(services, "set_fn_hotkey_mode", Json{{"mode", mode}});
        ASSERT_TRUE(reply.is_ok()) << mode;
        EXPECT_TRUE(reply.value().is_null());
    }
}

}  // namespace
}  // namespace orvane
