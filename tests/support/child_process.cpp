#include "child_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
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
                           const std::vector<std::string>& env)
{
    int in_pipe[2];
    int out_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0)
        std::abort();
    std::vector<std::string> environment;
    for (char** e = environ; *e; e++)
        environment.emplace_back(*e);
    environment.insert(environment.end(), env.begin(), env.end());

    pid_ = fork();
    if (pid_ == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(out_pipe[1], 2);
        close(in_pipe[1]);
        close(out_pipe[0]);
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
    close(in_pipe[0]);
    close(out_pipe[1]);
    in_fd_ = in_pipe[1];
    out_fd_ = out_pipe[0];
    signal(SIGPIPE, SIG_IGN);
}

ChildProcess::~ChildProcess()
{
    kill_now();
    close_input();
    if (out_fd_ >= 0)
        close(out_fd_);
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

bool ChildProcess::wait_for(const std::string& text, double seconds)
{
    const double end = now_seconds() + seconds;
    while (out_.find(text) == std::string::npos) {
        const double left = end - now_seconds();
        if (left <= 0 || (!read_some(left) && now_seconds() >= end))
            return out_.find(text) != std::string::npos;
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
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

std::string bin_path(const std::string& program)
{
    const char* dir = std::getenv("ZSY_BIN_DIR");
    return std::string(dir ? dir : ZSY_BIN_DIR) + "/" + program;
}

bool port_is_listening(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}
