// Runs a program with an argument vector (no shell) and collects its output.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

// Starts a program with its stdout on a pipe and does not wait for it: its
// pid, or -1 when it could not start. *out gets the pipe's reading end, which
// the caller closes (also after a failed start). With in, its stdin is a pipe
// too, whose writing end *in gets (the caller closes it as well).
inline pid_t StartProcess(const std::vector<std::string>& args, int* out, int* in = nullptr) {
    *out = -1;
    if (in) *in = -1;
    int pipeFds[2];
    int inFds[2] = {-1, -1};
    // Close-on-exec: no other child keeps an end open (dup2 clears it in this one).
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    if (in && pipe2(inFds, O_CLOEXEC) != 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    if (in) {
        posix_spawn_file_actions_adddup2(&actions, inFds[0], 0);
        posix_spawn_file_actions_addclose(&actions, inFds[1]);
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    *out = pipeFds[0];
    if (in) {
        close(inFds[0]);
        *in = inFds[1];
    }
    return rc == 0 ? pid : -1;
}

// Exit code of the program (-1 when it could not run); out gets its stdout.
inline int RunProcess(const std::vector<std::string>& args, std::string* out = nullptr) {
    int fd = -1;
    const pid_t pid = StartProcess(args, &fd);
    if (fd < 0) return -1;
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    close(fd);
    if (pid < 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
