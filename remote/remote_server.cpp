#include "remote/remote_server.h"

#include <arpa/inet.h>
#include <pthread.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/fatal.h"
#include "remote/remote_control.h"

namespace {

constexpr int kDefaultPort = 9999;
// Only this machine may play the instrument unless the user opens it on purpose.
const char* const kDefaultAddress = "127.0.0.1";
const char* const kMadeRoom = "Closed: silent the longest, your place went to a new connection\r\n";
constexpr int kBacklog = 64;

// A connection being served, with a descriptor of the server's own on its socket: the handler
// closes its descriptor when it ends, and this one, closed only when the seat is left, keeps the
// number from being reused while the server may still shut the connection down.
struct Seat {
    REMOTE_CLIENT* client;
    int watch;
};

// Never destroyed: detached connection threads may still leave their seats while the program exits.
struct Seats {
    std::mutex lock;
    std::vector<Seat> taken;
};

Seats& seats()
{
    static Seats* all = new Seats;
    return *all;
}

// Closes the connection silent the longest; its handler sees the end and leaves its seat.
void make_room(std::vector<Seat>& taken)
{
    auto silent = taken.begin();
    for (auto it = taken.begin(); it != taken.end(); ++it)
        if (it->client->last_heard.load() < silent->client->last_heard.load())
            silent = it;
    // Never wait on a peer that reads nothing: what does not fit in its buffer is not sent.
    send(silent->watch, kMadeRoom, std::strlen(kMadeRoom) + 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    shutdown(silent->watch, SHUT_RDWR);
    // Its place is taken now: the handler's leave_seat() no longer finds it.
    close(silent->watch);
    taken.erase(silent);
}

int remote_port()
{
    const char* text = std::getenv("ZSY_REMOTE_PORT");
    if (!text)
        return kDefaultPort;
    char* end = nullptr;
    const long port = std::strtol(text, &end, 10);
    return (end != text && *end == '\0' && port > 0 && port < 65536) ? static_cast<int>(port) : kDefaultPort;
}

const char* remote_address()
{
    const char* text = std::getenv("ZSY_REMOTE_ADDR");
    return text && *text ? text : kDefaultAddress;
}

// Seats a new connection, making room first when every seat is taken; false when it cannot be watched.
bool take_seat(REMOTE_CLIENT* client)
{
    const int watch = dup(client->socket);
    if (watch < 0)
        return false;
    std::lock_guard<std::mutex> hold(seats().lock);
    std::vector<Seat>& taken = seats().taken;
    if (taken.size() >= static_cast<size_t>(kMaxRemoteClients))
        make_room(taken);
    taken.push_back({client, watch});
    return true;
}

void leave_seat(const REMOTE_CLIENT* client)
{
    std::lock_guard<std::mutex> hold(seats().lock);
    std::vector<Seat>& taken = seats().taken;
    for (auto it = taken.begin(); it != taken.end(); ++it)
        if (it->client == client) {
            close(it->watch);
            taken.erase(it);
            return;
        }
}

void serve(std::unique_ptr<REMOTE_CLIENT> client)
{
    pthread_setname_np(pthread_self(), "remote-client");
    traite_client_ordres(client.get());
    leave_seat(client.get());
}

bool out_of_resources(int error) { return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM; }

void accept_loop(int listener)
{
    pthread_setname_np(pthread_self(), "remote-accept");
    for (;;) {
        const int socket = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) {
            // Give closing connections time to hand their descriptors back instead of spinning.
            if (out_of_resources(errno))
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        // Status and prompt go out as two small sends; neither may wait for the other's ACK.
        const int one = 1;
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto client = std::make_unique<REMOTE_CLIENT>(socket);
        REMOTE_CLIENT* seated = client.get();
        if (!take_seat(seated)) {
            close(socket);
            continue;
        }
        try {
            std::thread(serve, std::move(client)).detach();
        } catch (const std::system_error&) {
            leave_seat(seated);
            close(socket);
        }
    }
}

} // namespace

void open_remote_control()
{
    const int port = remote_port();
    std::printf("\tInit SDL_Net for the remote control on port %d\n", port);
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        std::fprintf(stderr, "Couldn't initialize net: %s\n", std::strerror(errno));
        zsy_exit(1);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, remote_address(), &address.sin_addr) != 1) {
        std::printf("SDLNet_ResolveHost: %s is not an IPv4 address\n", remote_address());
        zsy_exit(1);
    }
    const int reuse = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 || listen(listener, kBacklog) < 0) {
        std::printf("SDLNet_TCP_Open: %s\n", std::strerror(errno));
        zsy_exit(2);
    }
    std::thread(accept_loop, listener).detach();
}

int remote_clients_served()
{
    std::lock_guard<std::mutex> hold(seats().lock);
    return static_cast<int>(seats().taken.size());
}
