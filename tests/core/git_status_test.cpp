// Git status and diffs of a project in real temporary repositories: marks and line counts from the
// project's folder, and one line saying why when there is no usable repository.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "git/git_changes.h"
#include "git/git_status.h"
#include "platform/gio/run_program.h"
#include "temp_home.h"

namespace orvane {
namespace {

using fs_testing::write_bytes;

// Each test sets repo_ before calling make_repo, because both helpers build their paths and
// commands from it.
class GitStatusTest : public fs_testing::TempHomeTest {
protected:
    // Runs one git command inside repo_. The name and email are passed with -c so that commits
    // work without any user configuration. ASSERT_EQ needs a void function, and a failure returns
    // from this helper alone while marking the test failed.
    void git(const std::vector<std::string>& args) {
        std::vector<std::string> argv{"git", "-C", repo_, "-c", "user.name=t", "-c", "user.email=t@t"};
        argv.insert(argv.end(), args.begin(), args.end());
        const ProgramRun run = run_program(argv);
        ASSERT_EQ(run.exit_code, 0) << run.err;
    }
    // Commits a repository whose project is the subfolder app, with outside.txt beside it to show
    // what must not leak in. The folders are made first because git -C needs repo_ to exist. The
    // committed .gitignore makes app/build ignored in every test that uses it.
    void make_repo() {
        std::filesystem::create_directories(repo_ + "/app/src");
        git({"init", "-q"});
        write_bytes(repo_ + "/outside.txt", "1\n");
        write_bytes(repo_ + "/app/src/main.c", "1\n");
        write_bytes(repo_ + "/app/old.txt", "1\n");
        write_bytes(repo_ + "/app/.gitignore", "build/\n");
        git({"add", "-A"});
        git({"commit", "-qm", "first"});
    }
    // path -> mark of a status reply, with "<-from" after a rename
    static std::map<std::string, std::string> marks(const Reply& reply) {
        // Keying by path makes the comparison independent of the order of entries. A rename of
        // old.txt reads "renamed<-old.txt", so one string checks both the mark and the old path.
        std::map<std::string, std::string> out;
        for (const Json& entry : reply.value()["entries"]) {
            std::string mark = entry["mark"].get<std::string>();
            if (entry.contains("from")) mark += "<-" + entry["from"].get<std::string>();
            out[entry["path"].get<std::string>()] = mark;
        }
        return out;
    }

    std::string repo_;
};

TEST_F(GitStatusTest, MarksChangesInsideTheProjectOnlyWithPathsFromItsFolder) {
    repo_ = root_ + "/repo";
    make_repo();
    write_bytes(repo_ + "/outside.txt", "changed\n");
    write_bytes(repo_ + "/app/src/main.c", "changed\n");
    write_bytes(repo_ + "/app/new file.txt", "x\n");
    std::filesystem::create_directories(repo_ + "/app/build");
    // An ignored file and the changed outside.txt are both absent from the expected map, so either
    // one showing up fails the test.
    write_bytes(repo_ + "/app/build/out.o", "x");
    // git mv stages the move with the content unchanged, which lets git pair the two names as a
    // rename instead of a deletion and an addition.
    git({"mv", "app/old.txt", "app/renamed.txt"});

    const Reply reply = git_status(repo_ + "/app");
    ASSERT_TRUE(reply.is_ok());
    EXPECT_EQ(reply.value()["state"], "ok");
    EXPECT_EQ(marks(reply), (std::map<std::string, std::string>{
                                {"src/main.c", "modified"},
                                {"new file.txt", "untracked"},
                                {"renamed.txt", "renamed<-old.txt"},
                            }));
}

TEST_F(GitStatusTest, WithoutAUsableRepositoryTheReasonIsOneLine) {
    repo_ = root_ + "/repo";
    make_repo();
    const std::string plain = root_ + "/plain";
    std::filesystem::create_directories(plain);
    const std::string bad_link = root_ + "/bad-link";
    std::filesystem::create_directories(bad_link);
    // A .git that is a file points git at a repository elsewhere, here at a folder that was never
    // made.
    write_bytes(bad_link + "/.git", "gitdir: " + root_ + "/nowhere\n");
    const std::string bad_head = root_ + "/bad-head";
    // A full copy, .git included, so the overwritten HEAD is the only thing wrong with it.
    std::filesystem::copy(repo_, bad_head, std::filesystem::copy_options::recursive);
    write_bytes(bad_head + "/.git/HEAD", "garbage\n");

    const struct {
        const char* what;
        std::string project;
        std::string reason;
    } cases[] = {
        {"no repository", plain, "This folder is not in a git work tree."},
        {".git names a missing folder", bad_link, "The git repository here cannot be read."},
        {"HEAD is garbage", bad_head, "The git repository here cannot be read."},
        {"inside the repository's own folder", repo_ + "/.git", "This folder is not in a git work tree."},
        {"the project folder is missing", root_ + "/missing", "The git repository here cannot be read."},
    };
    // Git looks no higher than the temporary folder, whatever repository may hold it.
    ::setenv("GIT_CEILING_DIRECTORIES", root_.c_str(), 1);
    // Having no repository is still a successful reply, with state "none" and a reason. The whole
    // object is compared, so an extra field would fail too, and such a project must give no
    // folders to watch.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Reply reply = git_status(c.project);
        ASSERT_TRUE(reply.is_ok());
        EXPECT_EQ(reply.value(), Json({{"state", "none"}, {"reason", c.reason}}));
        EXPECT_TRUE(git_watched_folders(c.project, 100).empty());
    }
    ::unsetenv("GIT_CEILING_DIRECTORIES");
}

TEST_F(GitStatusTest, GitMissingFromThePathIsSaidSo) {
    repo_ = root_ + "/repo";
    make_repo();
    // Copied into a string at once, since the pointer from getenv may not survive the setenv that
    // follows.
    const std::string old_path = std::getenv("PATH");
    ::setenv("PATH", (root_ + "/no-programs").c_str(), 1);
    // The reply is taken while PATH names a folder without git; PATH is restored before the check
    // so later tests can run git again.
    const Reply reply = git_status(repo_);
    ::setenv("PATH", old_path.c_str(), 1);
    EXPECT_EQ(reply.value(), Json({{"state", "none"}, {"reason", "git is not installed."}}));
}

TEST_F(GitStatusTest, WatchedFoldersLeaveOutIgnoredOnesAndTheRepositoryInnards) {
    repo_ = root_ + "/repo";
    make_repo();
    std::filesystem::create_directories(repo_ + "/app/build/deep");
    const auto folders = git_watched_folders(repo_ + "/app", 100);
    const std::set<std::string> got(folders.begin(), folders.end());
    // The .git folder is listed although it lies above the project, but nothing beneath it is, and
    // build is left out along with its subfolder deep.
    EXPECT_EQ(got, (std::set<std::string>{repo_ + "/app", repo_ + "/app/src", repo_ + "/.git"}));
    // Three folders qualify, so a limit of 2 really cuts the list.
    EXPECT_EQ(git_watched_folders(repo_ + "/app", 2).size(), 2u) << "the limit holds";
}

TEST_F(GitStatusTest, ChangesCountLinesAndDiffsStayInsideTheProject) {
    repo_ = root_ + "/repo";
    make_repo();
    write_bytes(repo_ + "/app/src/main.c", "1\n2\n3\n");
    // The last line has no newline and still counts, hence +2 below.
    write_bytes(repo_ + "/app/notes.txt", "a\nb");
    // The length is given because the first byte is NUL; without it the string would be empty.
    write_bytes(repo_ + "/app/blob.bin", std::string("\0\1\2", 3));
    write_bytes(repo_ + "/outside.txt", "changed\n");
    git({"mv", "app/old.txt", "app/renamed.txt"});

    const Reply changes = git_changes(repo_ + "/app");
    ASSERT_TRUE(changes.is_ok());
    std::map<std::string, std::string> counts;
    for (const Json& file : changes.value()["files"]) {
        // dump() is used because a binary file has null counts, which come out as "+null -null".
        counts[file["path"].get<std::string>()] =
            file["mark"].get<std::string>() + " +" + file["added"].dump() + " -" + file["removed"].dump() +
            (file["binary"].get<bool>() ? " binary" : "");
    }
    EXPECT_EQ(counts, (std::map<std::string, std::string>{
                          {"src/main.c", "modified +2 -0"},
                          {"notes.txt", "untracked +2 -0"},
                          {"blob.bin", "untracked +null -null binary"},
                          {"renamed.txt", "renamed +0 -0"},
                      }));

    const Reply modified = git_diff(repo_ + "/app", "src/main.c", std::nullopt, false, 1000000);
    ASSERT_TRUE(modified.is_ok()) << modified.error();
    const std::string diff = modified.value()["diff"];
    // The committed file held only "1", so that line is context and 2 and 3 are the additions.
    EXPECT_NE(diff.find("@@ -1 +1,3 @@\n 1\n+2\n+3\n"), std::string::npos) << diff;
    EXPECT_EQ(diff.find("outside.txt"), std::string::npos);
    EXPECT_EQ(modified.value()["newSize"], 6);

    const Reply renamed = git_diff(repo_ + "/app", "renamed.txt", "old.txt", false, 1000000);
    ASSERT_TRUE(renamed.is_ok()) << renamed.error();
    EXPECT_NE(renamed.value()["diff"].get<std::string>().find("rename from old.txt\nrename to renamed.txt"), std::string::npos);

    // For an untracked file the flag is true, and with no committed version oldSize is null.
    const Reply added = git_diff(repo_ + "/app", "notes.txt", std::nullopt, true, 1000000);
    ASSERT_TRUE(added.is_ok()) << added.error();
    EXPECT_NE(added.value()["diff"].get<std::string>().find("+a\n+b\n\\ No newline at end of file"), std::string::npos);
    EXPECT_EQ(added.value()["oldSize"], nullptr);

    const Reply binary = git_diff(repo_ + "/app", "blob.bin", std::nullopt, true, 1000000);
    ASSERT_TRUE(binary.is_ok());
    EXPECT_TRUE(binary.value()["binary"].get<bool>());
    EXPECT_EQ(binary.value()["newSize"], 3);

    // The limit of 4 bytes is below the new size: "1\n2\n3\n" is 6 bytes, against 2 for the
    // committed "1\n".
    const Reply large = git_diff(repo_ + "/app", "src/main.c", std::nullopt, false, 4);
    EXPECT_EQ(large.value(), Json({{"tooLarge", true}, {"oldSize", 2}, {"newSize", 6}}));
    // Now 7 bytes admit the 6-byte file, but the diff text is longer than that, so the same reply
    // comes from the second check.
    const Reply long_diff = git_diff(repo_ + "/app", "src/main.c", std::nullopt, false, 7);
    EXPECT_EQ(long_diff.value(), Json({{"tooLarge", true}, {"oldSize", 2}, {"newSize", 6}})) << "the file fits, its diff does not";

    // The third path starts in a real folder of the project and then climbs out to
    // repo_/outside.txt. That file contains "changed", so finding the word in an error would mean
    // its content had leaked.
    for (const char* escape : {"../outside.txt", "/etc/passwd", "src/../../outside.txt", ""}) {
        SCOPED_TRACE(escape);
        const Reply refused = git_diff(repo_ + "/app", escape, std::nullopt, false, 1000000);
        EXPECT_FALSE(refused.is_ok());
        EXPECT_EQ(refused.error().find("changed"), std::string::npos);
    }
}

}  // namespace
}  // namespace orvane
