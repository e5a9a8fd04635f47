// Closing every session at once, as when the page that created them is gone.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "process_probe.h"
#include "session_drivers.h"
#include "sessions/session_commands.h"

namespace orvane::testing {
namespace {

// Compares the process before and after: shells, threads and descriptors must all return to where
// they stood.
TEST(CloseAllSessions, EndsEveryShellItsThreadAndDescriptorsAndAnswersTheCount) {
    TempDir home;
    EnvOverride env;
    env.set("HOME", home.path().c_str());
    InProcessDriver driver;
    const pid_t core = driver.core_pid();
    // Closing an id that was not created runs a first command before the baseline is taken, so
    // whatever that call sets up for good is not counted as a leak later.
    driver.call("close_session", Json{{"id", "warm-up"}});
    const auto descriptors = open_descriptors(core);
    const size_t threads = thread_count(core);

    // A shell at its prompt, one running a program, and a program that ignores the hang-up.
    const std::vector<std::string> commands = {"echo sh=$$\r", "echo sh=$$; exec sleep 7777\r",
                                               "trap '' HUP; echo sh=$$; exec sleep 7777\r"};
    std::vector<pid_t> shells;
    for (const std::string& command : commands) {
        const std::string id = driver.create(Json{{"shell", "/bin/sh"}});
        ASSERT_TRUE(driver.write(id, command).ok);
        // The terminal may echo the typed "sh=$$" as well; requiring digits skips that and finds
        // the expanded process id. exec keeps the id, so it also names the later sleep.
        const std::regex printed("sh=([0-9]+)");
        std::smatch match;
        std::string output;
        // The lambda assigns to the outer string because match points into it; a temporary would
        // leave match[1] dangling.
        ASSERT_TRUE(eventually([&] { return std::regex_search(output = driver.output_of(id), match, printed); }))
            << output;
        shells.push_back(static_cast<pid_t>(std::stol(match[1])));
    }
    // Starts at 1 since the first shell stays at its prompt. Waiting for the name "sleep" makes
    // sure exec has happened, so the close meets the program itself; the ignored hang-up survives
    // exec.
    for (size_t i = 1; i < shells.size(); ++i) {
        ASSERT_TRUE(eventually([&] { return process_name(shells[i]) == "sleep"; })) << "shell " << i;
    }

    const Reply closed = close_all_sessions(driver.state());
    ASSERT_TRUE(closed.is_ok()) << closed.error();
    EXPECT_EQ(closed.value(), Json(commands.size()));
    EXPECT_EQ(driver.registry_size(), 0u);
    // Checked without waiting: the shells must be gone and reaped by the time the call returns,
    // while threads and descriptors get some time below.
    for (const pid_t shell : shells) EXPECT_TRUE(process_gone(shell)) << "shell " << shell << " outlived the close";
    EXPECT_EQ(zombie_children(core), 0u);
    EXPECT_TRUE(eventually([&] { return thread_count(core) == threads; })) << thread_count(core) << " threads";
    EXPECT_TRUE(eventually([&] { return open_descriptors(core) == descriptors; }))
        << open_descriptors(core).size() << " descriptors, " << descriptors.size() << " before";

    // With the registry empty, a second close succeeds and counts 0.
    const Reply again = close_all_sessions(driver.state());
    ASSERT_TRUE(again.is_ok());
    EXPECT_EQ(again.value(), Json(0));
}

}  // namespace
}  // namespace orvane::testing
