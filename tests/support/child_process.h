// Test support: runs a program of the project as a child process, on pipes or on a pseudo-terminal.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class ChildProcess {
public:
    enum class Streams { pipes, terminal };

    // Starts program (a path) with args and "NAME=value" environment entries that add to or override the test's.
    // On a terminal, standard input and output are a new pseudo-terminal that is the child's controlling one.
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& env = {}, Streams streams = Streams::pipes);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void send(const std::string& bytes);
    void close_input();
    // Reads standard output until `text` has appeared `times` times or `seconds` have passed; true if it did.
    bool wait_for(const std::string& text, double seconds, int times = 1);
    // Waits for the exit and returns its status (or -signal); kills the child after `seconds`.
    int wait_exit(double seconds);
    void kill_now();
    void send_signal(int number);
    pid_t pid() const { return pid_; }
    // The pseudo-terminal's own side, whose settings the child sees and changes; -1 on pipes.
    int terminal() const { return terminal_fd_; }

    const std::string& output() const { return out_; }

private:
    bool read_some(double seconds);
    int count(const std::string& text) const;

    pid_t pid_ = -1;
    int in_fd_ = -1;
    int out_fd_ = -1;
    int terminal_fd_ = -1;
    std::string out_;
    int status_ = 0;
    bool exited_ = false;
};

// The environment entry that moves a player's remote-control port, so players of parallel tests never collide.
std::string remote_port_env(int port);

// The path of a built program, e.g. bin_path("player").
std::string bin_path(const std::string& program);

// A connected TCP socket to host (dotted IPv4) at port, or -1.
int connect_tcp(int port, const char* host);

// True when something accepts TCP connections on the loopback address at port.
bool port_is_listening(int port);
