/*
 * Puts a separately running player under load over TCP and checks that its remote control keeps
 * answering. Each test starts a Player on a port of its own, talks to it through Client objects
 * and judges by the exact bytes that come back. What the wire does not show, such as threads,
 * descriptors and the progress of the mixing thread, comes from the Player's helpers and is polled
 * with eventually(), because the player reacts in its own time.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "loopback.h"
#include "remote/remote_server.h"

namespace {

constexpr int kLoadPort = 22704;
constexpr int kCyclePort = 22705;
constexpr int kLimitPort = 22706;

// One client's whole conversation; false at the first wrong or missing byte.
bool converse(int port, int id, int commands)
{
    Client client(port);
    if (client.receive(kGreeting.size() + kPrompt.size()) != kGreeting + kPrompt)
        return false;
    // Counting from 1 leaves the last of the commands to FINISH: with commands = 100, 99 port
    // words go out first. The values differ between clients, as id 7 sends 7001 to 7099.
    for (int i = 1; i < commands; i++) {
        client.send("PORTA=" + std::to_string(id * 1000 + i) + "\r\n");
        // Four bytes are the digit, CR, LF and the NUL that on_wire() keeps.
        if (client.receive(4 + kPrompt.size()) != on_wire("0\r\n") + kPrompt)
            return false;
    }
    client.send("FINISH\r\n");
    return client.receive(4) == on_wire("1\r\n") && client.closed_by_server();
}

} // namespace

TEST(RemoteLoad, HundredClientsAtOnceAllAnswered)
{
    constexpr int kClients = 100;
    constexpr int kCommands = 100;
    Player player(kLoadPort);
    // The listener opens before the stream starts: a slow start (under a sanitizer) shows it.
    ASSERT_TRUE(eventually([&] { return player.mixer_switches() >= 0; }));
    const long rendered_before = player.mixer_switches();

    std::atomic<int> good{0};
    std::vector<std::thread> clients;
    // id is copied into the thread because the loop changes it while the threads run; good is
    // shared and therefore atomic.
    for (int id = 0; id < kClients; id++)
        clients.emplace_back([&, id] { good += converse(kLoadPort, id, kCommands) ? 1 : 0; });
    for (std::thread& t : clients)
        t.join();

    EXPECT_EQ(good.load(), kClients);
    EXPECT_TRUE(eventually([&] { return player.mixer_switches() > rendered_before; }))
        << "the mixing thread goes on rendering";
}

TEST(RemoteLoad, ConnectionsLeaveNoThreadOrDescriptorBehind)
{
    Player player(kCyclePort);
    // Ways a client may leave: at once, in the middle of a line, with FINISH, with a reset.
    const std::vector<std::string> last_words = {"", "PORTA=1", "FINISH\r\n", ""};
    const auto serving_nobody = [&] {
        const std::vector<std::string> names = player.thread_names();
        return std::count(names.begin(), names.end(), "remote-client") == 0;
    };
    // One whole conversation comes before the counts, so what a first client makes the player set
    // up once is already in them.
    ASSERT_TRUE(converse(kCyclePort, 0, 2));
    ASSERT_TRUE(eventually(serving_nobody));
    const int threads = player.count("task");
    const int fds = player.count("fd");

    for (int cycle = 0; cycle < 1000; cycle++) {
        const std::size_t way = static_cast<std::size_t>(cycle) % last_words.size();
        Client client(kCyclePort);
        ASSERT_TRUE(client.connected());
        // Ways 0 and 2 fall on even cycles and read the greeting; ways 1 and 3 leave with it
        // unread.
        if (cycle % 2 == 0)
            client.receive(kGreeting.size());
        client.send(last_words[way]);
        if (way == 3)
            client.reset();
    }
    EXPECT_TRUE(eventually([&] { return player.count("task") == threads && player.count("fd") == fds; }))
        << player.count("task") << " threads, " << player.count("fd") << " fds";
    EXPECT_TRUE(converse(kCyclePort, 1, 2)) << "the player still serves";
}

// Asks once and reads the status line and the next prompt.
bool answered(Client& client, const std::string& request)
{
    client.send(request);
    return client.receive(4 + kPrompt.size()) == on_wire("0\r\n") + kPrompt;
}

TEST(RemoteLoad, ANewClientTakesThePlaceOfTheOneSilentTheLongest)
{
    Player player(kLimitPort);
    std::vector<std::unique_ptr<Client>> held;
    for (int i = 0; i < kMaxRemoteClients; i++) {
        held.push_back(std::make_unique<Client>(kLimitPort));
        // Waiting for the prompt before opening the next connection makes the order of silence
        // follow i.
        ASSERT_EQ(held.back()->receive(kGreeting.size() + kPrompt.size()), kGreeting + kPrompt) << "connection " << i;
    }
    // The first one speaks up; the second is now the one silent the longest.
    ASSERT_TRUE(answered(*held[0], "PORTA=1\r\n"));
    const std::string made_room = on_wire("Closed: silent the longest, your place went to a new connection\r\n");
    for (int turn = 1; turn <= 2; turn++) {
        // Turn 1 pushes out held[1]. Its newcomer then speaks, so turn 2 takes held[2].
        held.push_back(std::make_unique<Client>(kLimitPort));
        Client& newcomer = *held.back();
        EXPECT_EQ(newcomer.receive(kGreeting.size() + kPrompt.size()), kGreeting + kPrompt) << turn;
        EXPECT_TRUE(answered(newcomer, "PORTA=2\r\n")) << turn;
        EXPECT_EQ(held[turn]->receive(made_room.size()), made_room) << turn;
        EXPECT_TRUE(held[turn]->closed_by_server()) << turn;
    }
    EXPECT_TRUE(answered(*held[0], "PORTA=3\r\n")) << "the one that spoke keeps its place";
    EXPECT_TRUE(answered(*held[3], "PORTA=4\r\n")) << "silent ones keep theirs while nobody needs them";
}
