// Remote control: the listening socket and the threads that serve its connections.
#pragma once

// Connections served at once; one more takes the place of the one silent the longest, which is
// told so in one line and closed.
constexpr int kMaxRemoteClients = 128;

// Listens on ZSY_REMOTE_ADDR (loopback by default) and ZSY_REMOTE_PORT (9999 by default) and
// serves every connection on a thread of its own for the rest of the run; ends the program on failure.
void open_remote_control();

// Connections being served now.
int remote_clients_served();
