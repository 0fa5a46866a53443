/*
 * Gives the remote tests both ends of a conversation: a TCP client with bounded waits and a player
 * started as a child process. The player's constructor forks, feeds the child its start-up keys
 * and returns once the port accepts a connection, the child has ended or patience runs out. Client
 * reports trouble through short or false results rather than exceptions. The player's inner state
 * is read from the Linux /proc folder of its pid.
 */
#include "loopback.h"

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "child_process.h"

namespace {

constexpr int kReceiveSeconds = 10;
// Start-up under the sanitizers can take a while; nothing in a passing run waits this long.
constexpr auto kPatience = std::chrono::seconds(30);

} // namespace

std::string on_wire(const char* text) { return std::string(text, std::strlen(text) + 1); }
// Both texts are built during start-up, in an order not fixed across source files, so globals
// elsewhere must not be initialised from them.
const std::string kGreeting = on_wire("Hello to Z_SYNTH remote access!\r\nENTER YOU COMMAND then FINISH to exit");
const std::string kPrompt = on_wire("\r\nCommand>");

bool eventually(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    // The condition is tested before the clock, so it runs at least once and gets a last try after
    // the final sleep.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

Client::Client(int port, const char* address)
{
    fd = connect_tcp(port, address);
    if (fd < 0)
        return;
    const timeval limit{kReceiveSeconds, 0};
    // The limit holds for each recv() call, not for a whole receive(); when it runs out, recv()
    // returns -1.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    // Each send() leaves as a segment of its own as far as TCP allows.
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

Client::~Client()
{
    if (fd >= 0)
        close(fd);
}

void Client::send(const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

bool Client::send_segment(const std::string& bytes)
{
    send(bytes);
    return eventually([this] {
        int unacknowledged = -1;
        // Both queues must be empty: bytes still on their way are not in the server's queue yet,
        // so a zero there alone could mean that nothing has arrived.
        return ioctl(fd, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged == 0 && unread_by_server() == 0;
    });
}

long Client::unread_by_server() const
{
    sockaddr_in mine{}, server{};
    socklen_t size = sizeof mine;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &size) != 0)
        return -1;
    size = sizeof server;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&server), &size) != 0)
        return -1;
    // The kernel's table: "sl local_address rem_address st tx_queue:rx_queue ...", addresses as HEX:PORT.
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        char local[64], remote[64];
        unsigned state = 0;
        unsigned long sent = 0, unread = 0;
        if (std::sscanf(line.c_str(), "%*s %63s %63s %x %lx:%lx", local, remote, &state, &sent, &unread) != 5)
            continue;
        const unsigned long local_port = std::strtoul(std::strchr(local, ':') + 1, nullptr, 16);
        const unsigned long remote_port = std::strtoul(std::strchr(remote, ':') + 1, nullptr, 16);
        // Both ends of a loopback connection have a row here, and the server's is the one with the
        // ports swapped. For a client at port 40000 of server port 22701 it has local :58AD and
        // remote :9C40.
        if (local_port == ntohs(server.sin_port) && remote_port == ntohs(mine.sin_port))
            return static_cast<long>(unread);
    }
    return 0;
}

std::string Client::receive(std::size_t n)
{
    std::string bytes(n, '\0');
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = recv(fd, bytes.data() + got, n - got, 0);
        if (r <= 0)
            break;
        got += static_cast<std::size_t>(r);
    }
    bytes.resize(got);
    return bytes;
}

bool Client::closed_by_server()
{
    char byte;
    // This takes a byte if one is there, so everything expected has to be received first. A
    // timeout counts as not closed.
    const ssize_t r = recv(fd, &byte, 1, 0);
    // A server that closes with our bytes still unread answers with a reset.
    return r == 0 || (r < 0 && errno == ECONNRESET);
}

void Client::reset()
{
    // Linger switched on with zero seconds makes close() drop the connection with a reset. Setting
    // fd to -1 then keeps the destructor from closing the same number again.
    const linger abort{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close(fd);
    fd = -1;
}

Player::Player(int port, const char* address) : port(port)
{
    int keys[2];
    if (pipe(keys) != 0)
        return;
    pid = fork();
    if (pid == 0) {
        // A test that dies does not leave its player holding the port and the test's output pipe.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(keys[0], 0);
        close(keys[0]);
        // The child must give up its own copy of the write end, or its standard input would never
        // reach the end.
        close(keys[1]);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        setenv("ZSY_REMOTE_PORT", std::to_string(port).c_str(), 1);
        if (address)
            setenv("ZSY_REMOTE_ADDR", address, 1);
        const std::string program = std::string(ZSY_BIN_DIR) + "/player";
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        // Reached only when the program could not be started; exit_status() then gives 127 and
        // ends the wait below.
        _exit(127);
    }
    close(keys[0]);
    // Output 4 (NoSound), driver 1; the closed pipe then reads as the end of the keys.
    (void)!write(keys[1], "41", 2);
    close(keys[1]);
    const char* reachable = address && std::strcmp(address, "0.0.0.0") != 0 ? address : "127.0.0.1";
    eventually([&] {
        Client probe(port, reachable);
        // A connection only proves that something listens on the port. If another player holds it,
        // the wait can end at once while the new player is still running.
        return probe.connected() || exit_status() != -1;
    });
}

int Player::exit_status()
{
    int raw = 0;
    // A child can be reaped only once, so its result is kept in status. Death by signal 9 is
    // stored as 137.
    if (status == -1 && pid > 0 && waitpid(pid, &raw, WNOHANG) == pid)
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return status;
}

Player::~Player()
{
    // An ended child has been reaped and its pid may belong to another process, so it must not be
    // signalled.
    if (pid <= 0 || exit_status() != -1)
        return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

int Player::count(const char* proc_folder) const
{
    const std::string path = "/proc/" + std::to_string(pid) + "/" + proc_folder;
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return -1;
    int entries = 0;
    while (const dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.')
            entries++;
    closedir(dir);
    return entries;
}

std::vector<std::string> Player::thread_names() const
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task/";
    std::vector<std::string> names;
    DIR* dir = opendir(tasks.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        std::string name;
        std::getline(std::ifstream(tasks + entry->d_name + "/comm"), name);
        names.push_back(name);
    }
    closedir(dir);
    return names;
}

long Player::mixer_switches() const
{
    // The mixing thread is the one thread besides the main one that keeps the program's name.
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task/";
    DIR* dir = opendir(tasks.c_str());
    if (!dir)
        return -1;
    long switches = -1;
    while (const dirent* entry = readdir(dir)) {
        const std::string tid = entry->d_name;
        std::string name;
        if (tid[0] == '.' || tid == std::to_string(pid) || !std::getline(std::ifstream(tasks + tid + "/comm"), name) ||
            name != "player")
            continue;
        std::ifstream status(tasks + tid + "/status");
        // Matching at position 0 keeps out the nonvoluntary_ctxt_switches line, which contains the
        // same words.
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                switches = std::atol(line.c_str() + std::strlen("voluntary_ctxt_switches:"));
    }
    closedir(dir);
    return switches;
}
