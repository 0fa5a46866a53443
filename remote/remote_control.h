// Remote control: the line protocol through which a TCP client sets the front-panel port word.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

// Bytes one request may take, its terminating NUL included.
constexpr int kRequestBytes = 100000;

// One accepted connection: its socket and the line state that belongs to it alone.
struct REMOTE_CLIENT {
    explicit REMOTE_CLIENT(int fd) : socket(fd), buffer(kRequestBytes) { heard_now(); }

    // When bytes last came in (the connection itself counts), read by the server that gives the
    // place of the longest silent connection to a new one.
    void heard_now() { last_heard.store(std::chrono::steady_clock::now().time_since_epoch().count()); }

    int socket;
    int demiTrouve = 0;
    std::vector<char> buffer;
    std::atomic<long long> last_heard{0};
};

// Serves one connection (a REMOTE_CLIENT*) and closes its socket; 1 when the client ended with FINISH.
int traite_client_ordres(void* client);
// The next request up to its CR LF, NUL-terminated; null when the connection cannot give one.
std::unique_ptr<char[]> read_socket_for_MIME(REMOTE_CLIENT& client);
// 1 when the chunk completes a line; demiTrouve carries a CR that ended the previous chunk.
int search_enter_in_string(const char* chunk, int n, int& demiTrouve);
// Sends the text with its terminating NUL, as every server text goes out; 1 when all of it went.
int send_text(int socket, const char* text);
