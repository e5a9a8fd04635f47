// get_session_agent on real shells in real pseudo-terminals: the foreground group, its process
// tree from /proc, and the agent told apart however it was started.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "process_probe.h"
#include "session_drivers.h"
#include "temp_home.h"

namespace orvane::testing {
namespace {

// Types command lines into a real bash in a pseudo-terminal and checks what `get_session_agent`
// then reports. SetUp sets HOME and PATH to temporary folders before it creates the session,
// because the shell takes its environment from this process. The tests stand in for agents with
// `sleep` started under another name through `exec -a`. A typed line runs on its own time, so the
// tests poll until the reply shows the expected state and then compare pids, argv and agent kinds
// within that one reply.
class SessionAgent : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("HOME", home_.path().c_str());
        env_.set("PATH", (bin_.path() + ":/usr/bin:/bin").c_str());
        id_ = driver_.create(Json{{"shell", "/bin/bash"}});
        // The first output event stands for the prompt. A fatal failure here keeps the test body
        // from running.
        ASSERT_TRUE(eventually([&] { return driver_.events_of(id_) > 0; })) << "no prompt";
    }

    CallResult query() { return driver_.call("get_session_agent", Json{{"id", id_}}); }

    // Waits until the session's agent is as `wanted` (a kind, or null) and returns the reply.
    Json wait_for_agent(const Json& wanted) {
        Json last;
        // The outcome of the polling is dropped: after a time-out the caller gets the last reply,
        // or the error text as a JSON string, and has to check it.
        eventually([&] {
            const CallResult reply = query();
            last = reply.ok ? reply.value : Json(reply.error);
            if (!reply.ok) return false;
            const Json& agent = last["agent"];
            return wanted.is_null() ? agent.is_null() : agent.is_object() && agent["kind"] == wanted;
        });
        return last;
    }

    // An executable script in the PATH folder.
    void script(const std::string& relative, const std::string& body) {
        const std::string path = bin_.path() + "/" + relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The `#!` line makes the kernel run the script as `/bin/bash <path>`, so its process has
        // `/bin/bash` as argv[0].
        fs_testing::write_bytes(path, "#!/bin/bash\n" + body + "\n");
        ::chmod(path.c_str(), 0755);
    }

    // Gives the first match as a pointer into `reply`, usable only while `reply` lives unchanged,
    // or null if no process matches.
    const Json* process_with_argv0(const Json& reply, const std::string& argv0) {
        for (const Json& process : reply["processes"]) {
            if (!process["argv"].empty() && process["argv"][0] == argv0) return &process;
        }
        return nullptr;
    }

    // Members are destroyed in reverse order, so the driver closes its sessions while the folders
    // still exist.
    TempDir home_;
    TempDir bin_;
    EnvOverride env_;
    InProcessDriver driver_;
    std::string id_;
};

TEST_F(SessionAgent, AnIdleShellIsTheForegroundAndNoAgent) {
    const Json reply = wait_for_agent(nullptr);
    ASSERT_TRUE(reply["pgid"].is_number()) << reply.dump();
    ASSERT_EQ(reply["processes"].size(), 1u) << reply.dump();
    const Json& shell = reply["processes"][0];
    EXPECT_EQ(shell["pid"], reply["pgid"]);
    EXPECT_EQ(shell["argv"], Json::array({"/bin/bash"}));
    EXPECT_TRUE(shell["agent"].is_null());
    EXPECT_GT(shell["start_time"].get<uint64_t>(), 0u);

    EXPECT_EQ(driver_.call("get_session_agent", Json{{"id", "no-such-session"}}).error, "session not found");
    EXPECT_EQ(driver_.call("get_session_agent", Json::object()).error,
              "invalid args `id` for command `get_session_agent`: command get_session_agent missing required key id");
}

TEST_F(SessionAgent, ANativeAgentInTheForegroundIsTheAgent) {
    ASSERT_TRUE(driver_.write(id_, "exec -a claude sleep 30\r").ok);
    const Json reply = wait_for_agent("claude");
    ASSERT_EQ(reply["processes"].size(), 1u) << reply.dump();
    const Json& agent = reply["processes"][0];
    EXPECT_EQ(agent["argv"], Json::array({"claude", "30"}));
    EXPECT_EQ(agent["agent"], "claude");
    EXPECT_EQ(reply["agent"]["pid"], agent["pid"]);
    EXPECT_EQ(reply["agent"]["start_time"], agent["start_time"]);
    // `exec` replaces bash within the same process, so pid and group stay and a single process is
    // listed.
    EXPECT_EQ(reply["pgid"], agent["pid"]) << "exec keeps the shell's own group";
}

TEST_F(SessionAgent, TheDeepestRecognisedProcessOfALaunchChainIsTheAgent) {
    // A node launcher whose native child runs the agent, started through a wrapper script.
    const std::string native = bin_.path() + "/vendor/x86_64-unknown-linux-musl/bin/codex";
    // The closing `true` keeps the subshell from being the script's last command, so bash stays
    // alive as its parent. `exec` then turns the subshell itself into the agent, with no further
    // process between them.
    script("node_modules/.bin/codex", "(exec -a " + native + " sleep 30); true");
    script("start-codex", "(exec -a node bash " + bin_.path() + "/node_modules/.bin/codex); true");
    ASSERT_TRUE(driver_.write(id_, "start-codex\r").ok);
    Json reply;
    // The kind alone is not enough: the launcher is recognised as codex too, so an early reply can
    // name it before its native child exists. Comparing pids waits for the child.
    ASSERT_TRUE(eventually([&] {
        reply = wait_for_agent("codex");
        return reply["agent"].is_object() && process_with_argv0(reply, native) != nullptr &&
               reply["agent"]["pid"] == (*process_with_argv0(reply, native))["pid"];
    })) << reply.dump();
    const Json* child = process_with_argv0(reply, native);
    const Json* launcher = process_with_argv0(reply, "node");
    const Json* wrapper = process_with_argv0(reply, "/bin/bash");
    ASSERT_TRUE(launcher != nullptr && wrapper != nullptr) << reply.dump();
    EXPECT_EQ(reply["agent"]["pid"], (*child)["pid"]);
    EXPECT_EQ((*child)["ppid"], (*launcher)["pid"]);
    EXPECT_EQ((*launcher)["agent"], "codex");
    EXPECT_TRUE((*wrapper)["agent"].is_null());
    EXPECT_EQ(reply["pgid"], (*wrapper)["pid"]) << "a job of its own, led by the wrapper";
    EXPECT_EQ(reply["processes"].size(), 3u) << "the idle shell is not in the foreground group";

    ASSERT_TRUE(driver_.write(id_, "\x03").ok);  // the group ends; the shell is back in front
    wait_for_agent(nullptr);
}

TEST_F(SessionAgent, ABackgroundAgentIsListedButNotTheAgent) {
    // An interactive shell gives a background job a process group of its own, so the shell's group
    // stays in the foreground.
    ASSERT_TRUE(driver_.write(id_, "(exec -a gemini sleep 30) &\r").ok);
    Json reply;
    ASSERT_TRUE(eventually([&] {
        const CallResult result = query();
        reply = result.value;
        return result.ok && process_with_argv0(reply, "gemini") != nullptr;
    })) << reply.dump();
    EXPECT_TRUE(reply["agent"].is_null()) << reply.dump();
    EXPECT_EQ((*process_with_argv0(reply, "gemini"))["agent"], "gemini");
}

}  // namespace
}  // namespace orvane::testing
