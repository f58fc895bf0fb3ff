// Header-only: ends a process a test started when the test's own process goes without ending it
// (a crash, an abort, a kill at its time limit). A watcher forked here waits on a pipe whose only
// writer is the test's process; at the pipe's end it sends the process its signal. The test lets
// the watcher go once it ended the process itself.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

class OrphanGuard {
public:
    OrphanGuard() = default;
    ~OrphanGuard() { Release(); }
    OrphanGuard(const OrphanGuard&) = delete;
    OrphanGuard& operator=(const OrphanGuard&) = delete;

    // Watches `pid`, to be sent `signal` should this process end first; false when no watcher
    // could be had. A guard watches one process at a time.
    bool Watch(pid_t pid, int signal) {
        Release();
        int fds[2];
        if (pid <= 0 || pipe2(fds, O_CLOEXEC) != 0) return false;
        const pid_t watcher = fork();
        if (watcher < 0) {
            close(fds[0]);
            close(fds[1]);
            return false;
        }
        if (watcher == 0) {
            // Only what is safe after a fork in a process with threads. Every other descriptor
            // goes, so no other guard's pipe stays open here.
            const long last = sysconf(_SC_OPEN_MAX);
            for (int fd = 3; fd < (last > 0 && last < 65536 ? last : 1024); ++fd)
                if (fd != fds[0]) close(fd);
            char c;
            ssize_t n;
            do {
                n = read(fds[0], &c, 1);
            } while (n < 0 && errno == EINTR);
            if (n == 0) kill(pid, signal); // the test's process went: the pipe ended
            _exit(0);
        }
        close(fds[0]);
        fd_ = fds[1];
        watcher_ = watcher;
        return true;
    }

    // The process was ended here (or is to be kept): the watcher goes without a signal.
    void Release() {
        if (fd_ < 0) return;
        const char done = 1;
        while (write(fd_, &done, 1) < 0 && errno == EINTR) {
        }
        close(fd_);
        fd_ = -1;
        waitpid(watcher_, nullptr, 0);
        watcher_ = -1;
    }

private:
    int fd_ = -1;
    pid_t watcher_ = -1;
};
