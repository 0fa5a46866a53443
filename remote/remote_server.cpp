#include "remote/remote_server.h"

#include <arpa/inet.h>
#include <pthread.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include "engine/fatal.h"
#include "remote/remote_control.h"

namespace {

constexpr int kDefaultPort = 9999;
// Only this machine may play the instrument unless the user opens it on purpose.
const char* const kDefaultAddress = "127.0.0.1";
const char* const kBusy = "Too many remote connections, try again later\r\n";
constexpr int kBacklog = 64;

std::atomic<int> served{0};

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

void serve(int socket)
{
    pthread_setname_np(pthread_self(), "remote-client");
    auto client = std::make_unique<REMOTE_CLIENT>(socket);
    traite_client_ordres(client.get());
    served.fetch_sub(1);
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
        if (served.fetch_add(1) >= kMaxRemoteClients) {
            served.fetch_sub(1);
            send_text(socket, kBusy);
            close(socket);
            continue;
        }
        // Status and prompt go out as two small sends; neither may wait for the other's ACK.
        const int one = 1;
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        try {
            std::thread(serve, socket).detach();
        } catch (const std::system_error&) {
            served.fetch_sub(1);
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

int remote_clients_served() { return served.load(); }
