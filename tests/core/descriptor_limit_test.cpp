// The soft limit on open descriptors is raised to the hard limit at start-up, so that the number
// of terminals is not capped by the usual soft default.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <fstream>
#include <sstream>

#include "platform/posix/descriptor_limit.h"
#include "session_drivers.h"

namespace orvane::testing {
namespace {

// Lowers this process's soft limit (children inherit it) and restores it at the end.
class LoweredSoftLimit : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original_), 0);
        ASSERT_GT(original_.rlim_max, kLowered) << "no room below the hard limit to test in";
        rlimit lowered{kLowered, original_.rlim_max};
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    }
    void TearDown() override { ::setrlimit(RLIMIT_NOFILE, &original_); }

    static constexpr rlim_t kLowered = 256;
    rlimit original_{};
};

// The soft and hard "Max open files" of `pid`.
std::pair<std::string, std::string> open_file_limits(pid_t pid) {
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    for (std::string line; std::getline(limits, line);) {
        if (!line.starts_with("Max open files")) continue;
        std::istringstream fields(line.substr(std::string("Max open files").size()));
        std::string soft, hard;
        fields >> soft >> hard;
        return {soft, hard};
    }
    return {};
}

TEST_F(LoweredSoftLimit, RaisingSetsTheSoftLimitToTheHardOne) {
    EXPECT_EQ(raise_descriptor_limit(), std::nullopt);
    rlimit now{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &now), 0);
    EXPECT_EQ(now.rlim_cur, original_.rlim_max);
    EXPECT_EQ(now.rlim_max, original_.rlim_max) << "the hard limit stays";
    EXPECT_EQ(raise_descriptor_limit(), std::nullopt) << "raising again changes nothing";
}

TEST_F(LoweredSoftLimit, OrvaneHeadlessRaisesItAtStartUp) {
    HeadlessDriver core;
    core.call("close_session", Json{{"id", "start-up is over once this is answered"}});
    const auto [soft, hard] = open_file_limits(core.core_pid());
    EXPECT_EQ(soft, std::to_string(original_.rlim_max));
    EXPECT_EQ(hard, std::to_string(original_.rlim_max));
}

// Programs that use select() fail with descriptors numbered 1024 and up: a shell and what it
// starts get the limit the application started with, not the raised one.
TEST_F(LoweredSoftLimit, ShellsGetTheLimitTheAppStartedWith) {
    HeadlessDriver core;
    const std::string id = core.create(Json{{"shell", "/bin/sh"}});
    ASSERT_TRUE(core.write(id, "echo soft=$(ulimit -Sn)=\n").ok);
    EXPECT_TRUE(core.wait_for_output(id, "soft=" + std::to_string(kLowered) + "=")) << core.output_of(id);
    EXPECT_EQ(open_file_limits(core.core_pid()).first, std::to_string(original_.rlim_max)) << "the app's own stays raised";
}

TEST_F(LoweredSoftLimit, TheLimitForProgramsIsTheOneBeforeRaising) {
    EXPECT_EQ(raise_descriptor_limit(), std::nullopt);
    const std::optional<rlimit> for_programs = descriptor_limit_for_programs();
    ASSERT_TRUE(for_programs.has_value());
    EXPECT_EQ(for_programs->rlim_cur, kLowered);
    EXPECT_EQ(for_programs->rlim_max, original_.rlim_max);
}

}  // namespace
}  // namespace orvane::testing
