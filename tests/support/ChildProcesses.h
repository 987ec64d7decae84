// Runs jobs in child processes of the test, for tests of writers and readers of one table in
// different processes. The children start together and end with _exit: status 0 when the job
// returned, 1 when it threw (its message on standard error). Requires: the test process runs
// no other thread (fork copies the caller only).
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

namespace korvex::test {

constexpr int kChildTimedOut = -2;  // killed after the time allowed

// Each job's exit status, in the order given. A child still running after `limit` (a bound
// for a hung test, not a measure of speed) is killed and reported as kChildTimedOut.
inline std::vector<int> RunInChildren(const std::vector<std::function<void()>>& jobs,
                                      std::chrono::seconds limit = std::chrono::seconds(300)) {
    int start[2];
    if (::pipe(start) != 0) return std::vector<int>(jobs.size(), -1);
    std::vector<pid_t> pids;
    for (const auto& job : jobs) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(start[1]);
            char c = 0;
            (void)!::read(start[0], &c, 1);  // end of file once every child is there
            int code = 0;
            try {
                job();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "child %d: %s\n", static_cast<int>(::getpid()), e.what());
                code = 1;
            }
            ::_exit(code);
        }
        pids.push_back(pid);
    }
    ::close(start[0]);
    ::close(start[1]);
    std::vector<int> status(pids.size(), -1);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (size_t i = 0; i < pids.size(); ++i) {
        if (pids[i] < 0) continue;
        int st = 0;
        while (::waitpid(pids[i], &st, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pids[i], SIGKILL);
                ::waitpid(pids[i], &st, 0);
                st = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        status[i] = st == -1 ? kChildTimedOut : WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
    return status;
}

}  // namespace korvex::test
