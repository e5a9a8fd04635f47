#pragma once
// Starting a program for a benchmark with pipes to its standard input and output.
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <vector>

extern char** environ;

struct Child {
    pid_t pid = -1;
    int in = -1;   // its stdin, or -1
    int out = -1;  // its stdout
};

// Starts argv[0] (a full path) with the current environment.
inline Child spawn(const std::vector<const char*>& argv, bool with_stdin) {
    int to[2] = {-1, -1}, from[2];
    if (with_stdin) (void)!::pipe2(to, O_CLOEXEC);
    (void)!::pipe2(from, O_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (with_stdin) posix_spawn_file_actions_adddup2(&actions, to[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from[1], 1);
    Child child;
    std::vector<char*> args;
    for (const char* a : argv) args.push_back(const_cast<char*>(a));
    args.push_back(nullptr);
    posix_spawn(&child.pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (with_stdin) {
        ::close(to[0]);
        child.in = to[1];
    }
    ::close(from[1]);
    child.out = from[0];
    return child;
}
