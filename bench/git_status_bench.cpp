// Git status for the tree on a repository of 100000 tracked files with 1000 changed, next to
// `git status --porcelain=v2 -z` on the same repository in the same run (goal: at most 1.2
// times as long); and, where libgit2 is installed, libgit2's status of the same repository,
// the other way the status could have been taken. Also the diff of a 5000-line file with 200
// changed lines, as the Changes window asks for it.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifdef ORVANE_BENCH_LIBGIT2
#include <git2.h>
#endif

#include "git/git_changes.h"
#include "git/git_status.h"
#include "platform/gio/run_program.h"

#include "timing.h"

namespace {

// 1000 folders of 100 files make the 100000 tracked files; long.txt comes on top of them.
constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 100;
constexpr int kChanged = 1000;
constexpr int kRounds = 7;

void write(const std::filesystem::path& path, const std::string& text) {
    // The stream is a temporary that closes at the end of this statement, so the text is in the
    // file before git is started on it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

bool git(const std::string& repo, std::vector<std::string> args) {
    // The name and address are passed with -c, ahead of the subcommand, so the commit works on a
    // machine where git has no user configured.
    std::vector<std::string> argv{"git", "-C", repo, "-c", "user.name=b", "-c", "user.email=b@b"};
    argv.insert(argv.end(), args.begin(), args.end());
    const orvane::ProgramRun run = orvane::run_program(argv);
    if (run.exit_code != 0) std::fprintf(stderr, "git %s failed: %s\n", args.front().c_str(), run.err.c_str());
    return run.exit_code == 0;
}

std::string numbered_lines(int count, int changed_every) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "line " + std::to_string(i) + (changed_every > 0 && i % changed_every == 0 ? " changed" : "") + " of the file\n";
    }
    return text;
}

bool make_repository(const std::string& repo) {
    for (int d = 0; d < kFolders; ++d) {
        const auto folder = std::filesystem::path(repo) / ("d" + std::to_string(d));
        std::filesystem::create_directories(folder);
        for (int f = 0; f < kFilesPerFolder; ++f) write(folder / ("f" + std::to_string(f) + ".txt"), "file " + std::to_string(f) + "\n");
    }
    write(std::filesystem::path(repo) / "long.txt", numbered_lines(5000, 0));
    // Stops at the first failing step. Everything written after this commit is an unstaged change.
    if (!git(repo, {"init", "-q"}) || !git(repo, {"add", "-A"}) || !git(repo, {"commit", "-qm", "first"})) return false;
    // Goes through the folders first and the file numbers second: c = 999 is d999/f0.txt, and c =
    // 1000 would be d0/f1.txt. With 1000 changes each folder has exactly one. The new text is also
    // one byte longer than the old "file 0" line.
    for (int c = 0; c < kChanged; ++c) {
        write(std::filesystem::path(repo) / ("d" + std::to_string(c % kFolders)) / ("f" + std::to_string(c / kFolders) + ".txt"),
              "changed\n");
    }
    write(std::filesystem::path(repo) / "long.txt", numbered_lines(5000, 25));
    // Settle the index's own record of file times, as any use of the repository would.
    return git(repo, {"status", "--porcelain"});
}

// Runs the callable kRounds times with no warm-up, so the first run counts as a sample too.
// Results leave through the lambda's captures, where each round overwrites the last.
template <typename Run>
double median_ms(Run run) {
    std::vector<double> times;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        run();
        times.push_back(ms_since(start));
    }
    return median(times);
}

}  // namespace

int main() {
    char pattern[] = "/tmp/orvane-git-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 1;
    const std::string repo = pattern;
    std::printf("making a repository of %d tracked files, %d changed...\n", kFolders * kFilesPerFolder, kChanged);
    if (!make_repository(repo)) return 1;

    size_t entries = 0;
    // --no-optional-locks keeps git from writing a refreshed index, so the reference runs leave
    // the repository as it was for the measurements after them. Starting the git process is part
    // of the time.
    const double reference = median_ms([&] {
        orvane::run_program({"git", "-C", repo, "--no-optional-locks", "status", "--porcelain=v2", "-z"});
    });
    // The changed files and long.txt should make 1001 entries; the printed count lets a reader
    // check that the work was really done.
    const double ours = median_ms([&] { entries = orvane::git_status(repo).value()["entries"].size(); });
    std::printf("status for the tree: %.1f ms (%zu entries); git status --porcelain=v2 -z: %.1f ms; ratio %.2f (goal <= 1.2)\n",
                ours, entries, reference, ours / reference);
#ifdef ORVANE_BENCH_LIBGIT2
    git_libgit2_init();
    git_repository* opened = nullptr;
    // Opened once, outside the timed part, so the figure covers the status alone and not the
    // opening. If it fails, this comparison is left out and the rest still runs.
    if (git_repository_open(&opened, repo.c_str()) == 0) {
        size_t found = 0;
        const double libgit2 = median_ms([&] {
            git_status_options options = GIT_STATUS_OPTIONS_INIT;
            options.flags = GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RENAMES_HEAD_TO_INDEX;
            // Starts as null, so the free below is harmless when no list could be made.
            git_status_list* list = nullptr;
            if (git_status_list_new(&list, opened, &options) == 0) found = git_status_list_entrycount(list);
            git_status_list_free(list);
        });
        std::printf("libgit2 status of the same repository: %.1f ms (%zu entries); ratio to git status %.2f\n", libgit2, found,
                    libgit2 / reference);
        // The repository has to be freed before the library is shut down.
        git_repository_free(opened);
    }
    git_libgit2_shutdown();
#else
    std::printf("libgit2 status: not measured (libgit2-dev is not installed)\n");
#endif

    size_t diff_bytes = 0;
    const double diff = median_ms([&] {
        // The size of the diff text is kept to be printed, as a sign that a real diff came back.
        // The time includes building the reply around it.
        diff_bytes = orvane::git_diff(repo, "long.txt", std::nullopt, false, 2000000).value()["diff"].get<std::string>().size();
    });
    std::printf("diff of a 5000-line file with 200 changed lines, in the core: %.1f ms (%zu bytes)\n", diff, diff_bytes);

    std::filesystem::remove_all(repo);
    return 0;
}
