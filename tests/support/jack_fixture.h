// Tests: a JACK server of the test's own on the dummy driver, and clients that join it by its name.
#pragma once

#include <glob.h>
#include <jack/jack.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <utility>

#include "child_process.h"

// The server's period in frames.
constexpr int kPeriod = 256;

namespace jack_fixture {

// Guards against a hung server, never a measure of speed.
constexpr double kServerPatience = 30;
// How long the server waits for a client's period before it gives up on it (the default is two periods).
constexpr int kClientPatienceMs = 2000;

inline void quiet(const char*) {}

// A live jackd: one that has exited but was not yet waited for by its parent runs nothing.
inline bool server_running()
{
    glob_t stats;
    bool running = false;
    if (glob("/proc/[0-9]*/stat", 0, nullptr, &stats) == 0)
        for (size_t i = 0; i < stats.gl_pathc && !running; i++) {
            std::string stat;
            std::getline(std::ifstream(stats.gl_pathv[i]), stat);
            running = stat.find(" (jackd) ") != std::string::npos && stat.find(" (jackd) Z") == std::string::npos;
        }
    globfree(&stats);
    return running;
}

inline void unlink_all(const char* pattern)
{
    glob_t found;
    if (glob(pattern, 0, nullptr, &found) == 0)
        for (size_t i = 0; i < found.gl_pathc; i++)
            unlink(found.gl_pathv[i]);
    globfree(&found);
}

// A server killed before it could leave keeps its place in JACK's registry, which has room for eight and
// frees a place only for a server of the same name: with no server running, what the dead left goes. Only
// before the process's first client, which keeps the registry it opened.
inline void forget_dead_servers()
{
    static bool done = false;
    if (std::exchange(done, true) || server_running())
        return;
    unlink_all("/dev/shm/jack-*");
    unlink_all("/dev/shm/jack_zsytest_*");
}

inline std::string next_server_name()
{
    static int count = 0;
    return "zsytest_" + std::to_string(getpid()) + "_" + std::to_string(count++);
}

} // namespace jack_fixture

inline jack_client_t* join(const std::string& server, const char* name)
{
    jack_set_error_function(jack_fixture::quiet);
    jack_set_info_function(jack_fixture::quiet);
    jack_status_t status{};
    return jack_client_open(name, static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
                            server.c_str());
}

// A JACK server of the test's own, under a name no other server has; stopped with the test.
class JackServer {
public:
    explicit JackServer(int rate)
        : name_((jack_fixture::forget_dead_servers(), jack_fixture::next_server_name())),
          process_("/usr/bin/jackd",
                   // Synchronous, and patient with a slow client (a player under the sanitizers, a loaded
                   // machine): the server waits for it instead of skipping it, so the recording has no holes.
                   {"-n", name_, "-S", "-t", std::to_string(jack_fixture::kClientPatienceMs), "-d", "dummy", "-r",
                    std::to_string(rate), "-p", std::to_string(kPeriod)},
                   {"JACK_NO_AUDIO_RESERVATION=1"})
    {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(jack_fixture::kServerPatience);
        while (!ready_ && std::chrono::steady_clock::now() < deadline) {
            if (jack_client_t* probe = join(name_, "zsy_probe")) {
                jack_client_close(probe);
                ready_ = true;
            } else {
                process_.wait_for("never printed", 0.1);
            }
        }
    }
    ~JackServer() { stop(); }
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    void stop()
    {
        if (stopped_)
            return;
        stopped_ = true;
        process_.send_signal(SIGTERM);
        process_.wait_exit(jack_fixture::kServerPatience);
        // A player killed by the test never closed its client: its semaphore is left for the server's name.
        jack_fixture::unlink_all(("/dev/shm/jack_sem.*_" + name_ + "_*").c_str());
    }
    bool ready() const { return ready_; }
    const std::string& name() const { return name_; }
    const std::string& output() const { return process_.output(); }

private:
    std::string name_;
    ChildProcess process_;
    bool ready_ = false;
    bool stopped_ = false;
};
