// An Xvfb server of a test's own: the server picks a display number nobody uses and reports
// it once it accepts connections, so tests running side by side never share a screen.
#pragma once

#include <string>
#include <vector>
#include <sys/types.h>

class XvfbServer {
public:
    // Starts Xvfb with one screen of `geometry` ("1024x768x24") and any `more` arguments;
    // Running() is false when Xvfb is missing, failed, or said nothing for two minutes.
    explicit XvfbServer(const char* geometry, const std::vector<std::string>& more = {});
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool Running() const { return !display_.empty(); }
    // ":N", the value for DISPLAY.
    const std::string& Display() const { return display_; }
    // The server's process (-1 when none was started).
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};
