#include "remote/remote_control.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "remote/front_panel.h"

namespace {

const char* const kGreeting = "Hello to Z_SYNTH remote access!\r\nENTER YOU COMMAND then FINISH to exit";
const char* const kPrompt = "\r\nCommand>";

// The socket layer's last error on this thread, as text.
const char* net_error(char* text, std::size_t size) { return strerror_r(errno, text, size); }

// The decimal integer after the first "=" (sign and leading digits; none reads as 0), clamped to int.
// Without "=" the word carries no value and the port word is left alone.
void set_port_from(const char* request)
{
    const char* equals = std::strchr(request, '=');
    if (!equals)
        return;
    const long long value = std::strtoll(equals + 1, nullptr, 10);
    PORT_A.store(static_cast<int>(value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : value),
                 std::memory_order_relaxed);
}

} // namespace

int send_text(int socket, const char* text)
{
    const std::size_t size = std::strlen(text) + 1;
    std::size_t sent = 0;
    while (sent < size) {
        // MSG_NOSIGNAL: a vanished peer is an error to report, not a signal that ends the player.
        const ssize_t n = send(socket, text + sent, size - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        sent += static_cast<std::size_t>(n);
    }
    if (sent < size) {
        char error[128];
        std::printf("SDLNet_TCP_Send: %s\n", net_error(error, sizeof error));
        return 0;
    }
    return 1;
}

int search_enter_in_string(const char* chunk, int n, int& demiTrouve)
{
    if (demiTrouve && n > 0 && chunk[0] == '\n') {
        demiTrouve = 0;
        return 1;
    }
    demiTrouve = 0;
    for (int i = 0; i + 1 < n; i++)
        if (chunk[i] == '\r' && chunk[i + 1] == '\n')
            return 1;
    if (n > 0 && chunk[n - 1] == '\r')
        demiTrouve = 1;
    return 0;
}

std::unique_ptr<char[]> read_socket_for_MIME(REMOTE_CLIENT& client)
{
    char* request = client.buffer.data();
    std::size_t collected = 0;
    for (;;) {
        const std::size_t room = kRequestBytes - 1 - collected;
        if (room == 0) {
            std::printf("Request longer than %d bytes: connection closed\n", kRequestBytes - 1);
            return nullptr;
        }
        const ssize_t n = recv(client.socket, request + collected, room, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            std::printf("Erreur de receive \n");
            return nullptr;
        }
        if (n == 0) // the peer left before ending its line
            return nullptr;
        client.heard_now();
        const int line_end = search_enter_in_string(request + collected, static_cast<int>(n), client.demiTrouve);
        collected += static_cast<std::size_t>(n);
        if (line_end)
            break;
    }
    auto copy = std::make_unique<char[]>(collected + 1);
    std::memcpy(copy.get(), request, collected);
    copy[collected] = '\0';
    return copy;
}

int traite_client_ordres(void* connection)
{
    auto& client = *static_cast<REMOTE_CLIENT*>(connection);
    char error[128];
    std::printf("THREAD\n");
    std::printf("AFT : %d %p \n", client.socket, connection);
    std::printf("SDLNet_TCP_Accepted: %s\n", net_error(error, sizeof error));
    send_text(client.socket, kGreeting);

    int status = 0;
    for (bool running = true; running;) {
        send_text(client.socket, kPrompt);
        const std::unique_ptr<char[]> request = read_socket_for_MIME(client);
        // A request holds its line end, so a shorter one (a NUL inside) is no request.
        const std::size_t length = request ? std::strlen(request.get()) : 0;
        if (length < 2)
            break;
        request[length - 2] = '\0';
        std::printf("ORDER:[%s] : ", request.get());
        if (std::strstr(request.get(), "FINISH")) {
            running = false;
            status = 1;
        }
        if (std::strstr(request.get(), "PORTA"))
            set_port_from(request.get());
        char reply[16];
        std::snprintf(reply, sizeof reply, "%d\r\n", status);
        send_text(client.socket, reply);
    }
    close(client.socket);
    return status;
}
