// Test support: runs a program of the project as a child process with piped standard streams.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class ChildProcess {
public:
    // Starts program (a path) with args and extra "NAME=value" environment entries.
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& env = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void send(const std::string& bytes);
    void close_input();
    // Reads standard output until `text` has appeared or `seconds` have passed; true if it appeared.
    bool wait_for(const std::string& text, double seconds);
    // Waits for the exit and returns its status (or -signal); kills the child after `seconds`.
    int wait_exit(double seconds);
    void kill_now();

    const std::string& output() const { return out_; }

private:
    bool read_some(double seconds);

    pid_t pid_ = -1;
    int in_fd_ = -1;
    int out_fd_ = -1;
    std::string out_;
    int status_ = 0;
    bool exited_ = false;
};

// The path of a built program, e.g. bin_path("player").
std::string bin_path(const std::string& program);

// True when something accepts TCP connections on the loopback address at port.
bool port_is_listening(int port);
