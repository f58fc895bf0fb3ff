// Header-only: ends a process a test started when the test's own process goes without ending it
// (a crash, an abort, a kill at its time limit). A watcher forked here waits on a pipe whose only
// writer is the test's process; at the pipe's end it sends the process its signal. The test lets
// the watcher go once it ended the process itself. The watcher signals only the process it was
// given: one that ended and was reaped before the test went, its number since taken by another
// process, has another start time and is left alone.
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
        const unsigned long long started = StartTime(pid);
        if (pid <= 0 || !started || pipe2(fds, O_CLOEXEC) != 0) return false;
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
            // The test's process went (the pipe ended): its process, if it is still the same one.
            if (n == 0 && StartTime(pid) == started) kill(pid, signal);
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
    // The process's start time in clock ticks since boot (the 22nd field of /proc/<pid>/stat), or
    // 0 when it has gone. Only calls that are safe after a fork in a process with threads.
    static unsigned long long StartTime(pid_t pid) {
        char path[32] = "/proc/";
        int at = 6;
        char digits[12];
        int n = 0;
        for (unsigned long v = static_cast<unsigned long>(pid); v > 0 && n < 12; v /= 10)
            digits[n++] = static_cast<char>('0' + v % 10);
        while (n > 0)
            path[at++] = digits[--n];
        for (const char* tail = "/stat"; *tail; ++tail)
            path[at++] = *tail;
        path[at] = 0;
        const int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) return 0;
        char text[1024];
        ssize_t size;
        do {
            size = read(fd, text, sizeof text - 1);
        } while (size < 0 && errno == EINTR);
        close(fd);
        if (size <= 0) return 0;
        // The name (the 2nd field) may hold spaces and parentheses: the fields after it start
        // after the last ')'.
        ssize_t i = size - 1;
        while (i > 0 && text[i] != ')')
            --i;
        if (i <= 0) return 0;
        // From the 3rd field (the state) on to the 22nd.
        int field = 2;
        unsigned long long value = 0;
        for (++i; i < size; ++i) {
            if (text[i] == ' ') {
                if (++field == 22) value = 0;
                else if (field > 22) break;
            } else if (field == 22) {
                if (text[i] < '0' || text[i] > '9') return 0;
                value = value * 10 + static_cast<unsigned long long>(text[i] - '0');
            } else if (field == 3 && (text[i] == 'Z' || text[i] == 'X')) {
                return 0; // ended, only not yet reaped
            }
        }
        return field >= 22 ? value : 0;
    }

    int fd_ = -1;
    pid_t watcher_ = -1;
};
