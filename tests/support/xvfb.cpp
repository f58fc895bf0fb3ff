#include "xvfb.h"

#include <csignal>
#include <poll.h>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

XvfbServer::XvfbServer(const char* geometry, const std::vector<std::string>& more) {
    int fds[2];
    if (pipe(fds) != 0) return;
    // The arguments are made before the fork: the child of a process with threads only execs.
    const std::string fd = std::to_string(fds[1]);
    std::vector<const char*> args = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", geometry, "-noreset",
                                     "-nolisten", "tcp"};
    for (const std::string& m : more) args.push_back(m.c_str());
    args.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0) {
        close(fds[0]);
        close(fds[1]);
        return;
    }
    if (pid_ == 0) {
        close(fds[0]);
        execvp("Xvfb", const_cast<char* const*>(args.data()));
        _exit(127);
    }
    close(fds[1]);
    // Xvfb writes the display number and a newline once it is ready; on a loaded machine that
    // takes a while, and the server is given it while it runs (one that fails ends, which closes
    // the pipe). Only a server silent for two minutes is given up.
    std::string number;
    for (int waited = 0; waited < 1200;) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) {
            ++waited;
            continue;
        }
        char c;
        if (read(fds[0], &c, 1) != 1) break;
        if (c == '\n') {
            if (!number.empty()) display_ = ":" + number;
            break;
        }
        if (c < '0' || c > '9') break;
        number += c;
    }
    close(fds[0]);
}

XvfbServer::~XvfbServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}
