// Test helper: a program run as a child process, fed keys and read back, on pipes or on a pseudo-terminal.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

// Guards against a hung child, never a measure of speed.
constexpr auto kPatience = std::chrono::seconds(60);

// Every player a test starts listens on a port of its own, from the range kept for these tests.
inline std::string next_remote_port()
{
    static int next = 21000;
    return "ZSY_REMOTE_PORT=" + std::to_string(next++);
}

inline std::string program_path(const char* name) { return std::string(ZSY_BIN_DIR) + "/" + name; }

class ChildProcess {
public:
    // `settings` are NAME=VALUE entries added to (or replacing) this process's environment.
    ChildProcess(std::vector<std::string> argv, std::vector<std::string> settings, bool on_terminal)
    {
        std::vector<std::string> env = with_settings(std::move(settings));
        int child_in = -1, child_out = -1;
        if (on_terminal) {
            if (openpty(&input_, &terminal_, nullptr, nullptr, nullptr) != 0)
                return;
            output_ = dup(input_);
            child_in = child_out = terminal_;
        } else {
            int in[2], out[2];
            if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
                return;
            input_ = in[1];
            output_ = out[0];
            child_in = in[0];
            child_out = out[1];
        }
        std::vector<char*> args = pointers(argv), envp = pointers(env);
        std::signal(SIGPIPE, SIG_IGN); // a child that already left must not take the test with it
        pid_ = fork();
        if (pid_ == 0) {
            std::signal(SIGPIPE, SIG_DFL);
            if (on_terminal) {
                setsid();
                ioctl(child_in, TIOCSCTTY, 0);
            }
            dup2(child_in, 0);
            dup2(child_out, 1);
            execve(args[0], args.data(), envp.data());
            _exit(127);
        }
        if (!on_terminal) {
            close(child_in);
            close(child_out);
        }
        fcntl(output_, F_SETFL, O_NONBLOCK);
    }
    ~ChildProcess()
    {
        if (pid_ > 0 && status_ < 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : {input_, output_, terminal_})
            if (fd >= 0)
                close(fd);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void type(const std::string& keys) { (void)!write(input_, keys.data(), keys.size()); }
    void end_input()
    {
        close(input_);
        input_ = -1;
    }
    // The slave side of the pseudo-terminal, whose settings the child changes.
    int terminal() const { return terminal_; }

    // Reads until `marker` has appeared `times` times in all output so far; false once the child is gone.
    bool wait_for(const std::string& marker, int times = 1)
    {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (count(marker) < times)
            if (std::chrono::steady_clock::now() > deadline || !pump())
                return false;
        return true;
    }
    // Reads everything up to the child's end and returns its wait status.
    int finish()
    {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (pump() && std::chrono::steady_clock::now() < deadline) {
        }
        if (status_ < 0)
            waitpid(pid_, &status_, 0);
        return status_;
    }
    int stop(int signal)
    {
        kill(pid_, signal);
        return finish();
    }
    const std::string& output() const { return output_text_; }

private:
    static std::vector<std::string> with_settings(std::vector<std::string> settings)
    {
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            bool replaced = false;
            for (const std::string& s : settings)
                replaced = replaced || s.compare(0, s.find('=') + 1, entry, 0, s.find('=') + 1) == 0;
            if (!replaced)
                settings.push_back(entry);
        }
        return settings;
    }
    static std::vector<char*> pointers(std::vector<std::string>& texts)
    {
        std::vector<char*> result;
        for (std::string& t : texts)
            result.push_back(t.data());
        result.push_back(nullptr);
        return result;
    }
    int count(const std::string& marker) const
    {
        int n = 0;
        for (size_t at = output_text_.find(marker); at != std::string::npos; at = output_text_.find(marker, at + 1))
            n++;
        return n;
    }
    // Bytes read now, 0 when none are waiting, -1 at the end of output.
    ssize_t read_some()
    {
        pollfd ready{output_, POLLIN, 0};
        poll(&ready, 1, 100);
        char chunk[4096];
        const ssize_t n = read(output_, chunk, sizeof chunk);
        if (n > 0)
            output_text_.append(chunk, static_cast<size_t>(n));
        return n > 0 ? n : (n < 0 && errno == EAGAIN ? 0 : -1);
    }
    // Reads what is there; false once the output has ended or the child has left and all it wrote is read.
    // (The test holds the terminal open, so a pseudo-terminal never reports the end by itself.)
    bool pump()
    {
        const ssize_t n = read_some();
        if (n < 0)
            return false;
        if (status_ < 0 && waitpid(pid_, &status_, WNOHANG) != pid_)
            status_ = -1;
        if (status_ < 0)
            return true;
        while (read_some() > 0) {
        }
        return false;
    }

    pid_t pid_ = -1;
    int status_ = -1;
    int input_ = -1;
    int output_ = -1;
    int terminal_ = -1;
    std::string output_text_;
};
