// Test fixtures: TCP clients on loopback and a player process of its own on a test port.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// Every server text with its terminating NUL, as it travels on the wire.
std::string on_wire(const char* text);
extern const std::string kGreeting;
extern const std::string kPrompt;

// A TCP client of address:port; receives give up after a few seconds instead of hanging a test.
class Client {
public:
    explicit Client(int port, const char* address = "127.0.0.1");
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool connected() const { return fd >= 0; }
    void send(const std::string& bytes);
    // Sends and waits until the server has read every byte, so that the next send is a receive of its own.
    bool send_segment(const std::string& bytes);
    // Up to n bytes: fewer only when the server closed (or went silent).
    std::string receive(std::size_t n);
    // True when the server has closed its end: no further byte arrives.
    bool closed_by_server();
    // Leaves with a reset instead of an orderly close.
    void reset();
    // Bytes that arrived at the server's end of this connection and that it has not read yet; 0 once it closed.
    long unread_by_server() const;

    int fd = -1;
};

// A player on NoSound with its remote control on `port` (and ZSY_REMOTE_ADDR = address when
// given), killed at the end of the test.
class Player {
public:
    explicit Player(int port, const char* address = nullptr);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    int count(const char* proc_folder) const; // entries of /proc/<pid>/<folder>
    std::vector<std::string> thread_names() const;
    // The exit status once the player has ended by itself, -1 while it runs.
    int exit_status();
    long mixer_switches() const;              // voluntary context switches of the mixing thread

    pid_t pid = -1;
    int port;
    int status = -1;
};

// Polls the condition until it holds or a generous bound passes; returns its last answer.
bool eventually(const std::function<bool()>& condition);
