/*
 * Starts a program with chosen arguments and environment, feeds its input and gathers its output
 * for tests to search. The constructor wires the child to two pipes or to one pseudo-terminal.
 * Afterwards the waiting calls pull output into out_ through read_some(), so output() shows just
 * what a wait has already read. The exit status is collected once, by wait_exit() or kill_now(),
 * and exited_ keeps the pid from being used after that. The free functions locate built programs
 * and open TCP connections.
 */
#include "child_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

double now_seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& env, Streams streams)
{
    int child_in = -1;
    int child_out = -1;
    if (streams == Streams::terminal) {
        if (openpty(&in_fd_, &terminal_fd_, nullptr, nullptr, nullptr) != 0)
            std::abort();
        // Two descriptors for the same terminal side let input and output be closed separately, as
        // with pipes.
        out_fd_ = dup(in_fd_);
        child_in = child_out = terminal_fd_;
    } else {
        int in_pipe[2];
        int out_pipe[2];
        if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0)
            std::abort();
        in_fd_ = in_pipe[1];
        out_fd_ = out_pipe[0];
        child_in = in_pipe[0];
        child_out = out_pipe[1];
    }
    // The first entry of a name is the one getenv finds: the test's settings go first.
    std::vector<std::string> environment = env;
    for (char** e = environ; *e; e++)
        environment.emplace_back(*e);
    // A child that already left must not take the test with it.
    signal(SIGPIPE, SIG_IGN);

    pid_ = fork();
    if (pid_ == 0) {
        // An ignored signal stays ignored across execve(), so the child gets the default back
        // first.
        signal(SIGPIPE, SIG_DFL);
        if (streams == Streams::terminal) {
            // Only a session leader can take a controlling terminal, so setsid() has to come
            // before the ioctl.
            setsid();
            ioctl(child_in, TIOCSCTTY, 0);
        }
        dup2(child_in, 0);
        dup2(child_out, 1);
        dup2(child_out, 2);
        for (int fd : {in_fd_, out_fd_, child_in, child_out})
            if (fd > 2)
                close(fd);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : environment)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // While the parent holds the child's output end open, reading would never report the end of
    // the output.
    if (streams == Streams::pipes) {
        close(child_in);
        close(child_out);
    }
}

ChildProcess::~ChildProcess()
{
    kill_now();
    close_input();
    for (int fd : {out_fd_, terminal_fd_})
        if (fd >= 0)
            close(fd);
}

void ChildProcess::send(const std::string& bytes)
{
    if (in_fd_ >= 0 && write(in_fd_, bytes.data(), bytes.size()) < 0)
        close_input();
}

void ChildProcess::close_input()
{
    if (in_fd_ >= 0)
        close(in_fd_);
    in_fd_ = -1;
}

bool ChildProcess::read_some(double seconds)
{
    pollfd p{out_fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(seconds * 1000)) <= 0)
        return false;
    char chunk[4096];
    const ssize_t n = read(out_fd_, chunk, sizeof chunk);
    if (n <= 0)
        return false;
    out_.append(chunk, static_cast<size_t>(n));
    return true;
}

int ChildProcess::count(const std::string& text) const
{
    int n = 0;
    // Advancing by one lets matches overlap: "aa" is found twice in "aaa".
    for (size_t at = out_.find(text); at != std::string::npos; at = out_.find(text, at + 1))
        n++;
    return n;
}

bool ChildProcess::wait_for(const std::string& text, double seconds, int times)
{
    const double end = now_seconds() + seconds;
    // Output gathered earlier counts as well, so to wait for a repeated text, times has to include
    // the earlier ones.
    while (count(text) < times) {
        const double left = end - now_seconds();
        if (left <= 0 || (!read_some(left) && now_seconds() >= end))
            return count(text) >= times;
    }
    return true;
}

int ChildProcess::wait_exit(double seconds)
{
    const double end = now_seconds() + seconds;
    while (!exited_) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            break;
        }
        if (now_seconds() > end) {
            kill_now();
            break;
        }
        // Reading while waiting keeps a talkative child from blocking on a full pipe and never
        // reaching its exit.
        read_some(0.02);
    }
    while (read_some(0.05)) {
    }
    return status_;
}

void ChildProcess::kill_now()
{
    if (pid_ <= 0 || exited_)
        return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    exited_ = true;
    // A kill is stored as -9, which sets it apart from an exit status of 9. A child that ended
    // just before the signal keeps its own status.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

void ChildProcess::send_signal(int number)
{
    if (pid_ > 0 && !exited_)
        kill(pid_, number);
}

std::string remote_port_env(int port) { return "ZSY_REMOTE_PORT=" + std::to_string(port); }

std::string bin_path(const std::string& program)
{
    const char* dir = std::getenv("ZSY_BIN_DIR");
    return std::string(dir ? dir : ZSY_BIN_DIR) + "/" + program;
}

int connect_tcp(int port, const char* host)
{
    // Close-on-exec keeps the socket out of programs started later, which would otherwise hold the
    // connection open after the test closes it.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host, &address.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    close(fd);
    return -1;
}

bool port_is_listening(int port)
{
    // This is a real connection, so the server sees a client come and go.
    const int fd = connect_tcp(port, "127.0.0.1");
    if (fd >= 0)
        close(fd);
    return fd >= 0;
}
