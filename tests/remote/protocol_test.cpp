/*
 * Checks the remote-control protocol from the client's side: replies, line ends split over
 * segments, the longest request, the listening address and the failures that end the player. Most
 * tests talk to a player process and see what it sends, prints or returns. One opens the server
 * inside the test process, so that PORT_A can be read directly, and shares its table of exchanges
 * with a player test. Ports differ from test to test, so none meets the listener of another.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "child_process.h"
#include "loopback.h"
#include "remote/front_panel.h"
#include "remote/remote_control.h"
#include "remote/remote_server.h"

namespace {

constexpr int kPlayerPort = 22701;
constexpr int kInProcessPort = 22702;
constexpr int kLongRequestPort = 22703;
// Stored before each exchange. No request in the table sends 77, so finding it afterwards means
// that PORT_A was left alone.
constexpr int kPreset = 77;

struct Exchange {
    const char* what;
    std::vector<std::string> segments;
    int status;
    bool closes;
    int port_a;
};

// PORTA=abc has to give 0 while PORTA alone leaves 77, which tells a value without digits from a
// missing one.
const Exchange kExchanges[] = {
    {"a port word", {"PORTA=255\r\n"}, 0, false, 255},
    {"port word and finish in one line", {"PORTA=3;FINISH\r\n"}, 1, true, 3},
    {"a request in three segments", {"POR", "TA=", "12\r\n"}, 0, false, 12},
    {"CR and LF in two segments", {"PORTA=9\r", "\n"}, 0, false, 9},
    {"finish split before its LF", {"FINISH\r", "\n"}, 1, true, kPreset},
    {"lower-case finish", {"finish\r\n"}, 0, false, kPreset},
    {"an empty line", {"\r\n"}, 0, false, kPreset},
    {"no digits", {"PORTA=abc\r\n"}, 0, false, 0},
    {"a sign", {"PORTA=-2\r\n"}, 0, false, -2},
    {"no value at all", {"PORTA\r\n"}, 0, false, kPreset},
    {"a lower-case port word", {"porta=5\r\n"}, 0, false, kPreset},
};

// Each exchange on a connection of its own; the port word is only visible to a server in this process.
void run_exchanges(int port, bool check_port_word)
{
    for (const Exchange& e : kExchanges) {
        SCOPED_TRACE(e.what);
        PORT_A.store(kPreset);
        Client client(port);
        ASSERT_TRUE(client.connected());
        EXPECT_EQ(client.receive(kGreeting.size() + kPrompt.size()), kGreeting + kPrompt);
        // Each segment must be read before the next is sent; otherwise TCP could join "FINISH\r"
        // and "\n" and the split would go untested.
        for (const std::string& segment : e.segments)
            ASSERT_TRUE(client.send_segment(segment)) << "the server never read [" << segment << "]";
        const std::string reply = on_wire((std::to_string(e.status) + "\r\n").c_str());
        EXPECT_EQ(client.receive(reply.size()), reply);
        if (e.closes) {
            EXPECT_TRUE(client.closed_by_server());
        } else {
            EXPECT_EQ(client.receive(kPrompt.size()), kPrompt);
        }
        if (check_port_word) {
            EXPECT_EQ(PORT_A.load(), e.port_a);
        }
    }
}

} // namespace

TEST(Protocol, PlayerAnswersEachRequestWithItsStatus)
{
    Player player(kPlayerPort);
    run_exchanges(kPlayerPort, false);
}

TEST(Protocol, RequestsSetThePortWord)
{
    // The port is in the environment before the server opens. It stays there for later tests, but
    // Player overwrites it for its own child.
    setenv("ZSY_REMOTE_PORT", std::to_string(kInProcessPort).c_str(), 1);
    open_remote_control();
    run_exchanges(kInProcessPort, true);
}

TEST(Protocol, LineEndsOnlyWhereCrLfIs)
{
    const struct {
        std::vector<std::string> chunks;
        std::vector<int> ends;
    } cases[] = {
        {{"PORTA=1\r\n"}, {1}},
        {{"PORTA=1\r", "\n"}, {0, 1}},
        {{"PORTA=1\r", "x\n"}, {0, 0}},
        {{"\r", "\r", "\n"}, {0, 0, 1}},
        {{"\n", "\r\n"}, {0, 1}},
        {{"a\r\nb"}, {1}},
    };
    for (const auto& c : cases) {
        // Starts at 0 for each case and lasts through its chunks, so a CR that ends one chunk can
        // pair with an LF that begins the next, as in "PORTA=1\r" and "\n". In "PORTA=1\r" and
        // "x\n" the x breaks the pair.
        int demiTrouve = 0;
        for (std::size_t i = 0; i < c.chunks.size(); i++)
            EXPECT_EQ(search_enter_in_string(c.chunks[i].data(), static_cast<int>(c.chunks[i].size()), demiTrouve),
                      c.ends[i])
                << "chunk " << i << " of case starting " << c.chunks[0];
    }
}

TEST(Protocol, RequestBeyondTheBufferEndsTheConnection)
{
    Player player(kLongRequestPort);
    const struct {
        std::size_t bytes; // line end included
        bool served;
    } cases[] = {{kRequestBytes - 1, true}, {kRequestBytes, false}, {3 * kRequestBytes, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        Client client(kLongRequestPort);
        ASSERT_TRUE(client.connected());
        EXPECT_EQ(client.receive(kGreeting.size() + kPrompt.size()), kGreeting + kPrompt);
        // PORTA=5 and the line end take 9 bytes and the x's fill the rest, so a 20-byte request
        // would get 11 of them. The longest request served has kRequestBytes - 1 bytes.
        client.send("PORTA=5" + std::string(c.bytes - 9, 'x') + "\r\n");
        if (c.served) {
            EXPECT_EQ(client.receive(4 + kPrompt.size()), on_wire("0\r\n") + kPrompt);
        } else {
            EXPECT_TRUE(client.closed_by_server());
        }
    }
    Client after(kLongRequestPort);
    EXPECT_EQ(after.receive(kGreeting.size()), kGreeting) << "the player still serves";
}

namespace {

// This machine's first IPv4 address other than loopback, or empty when it has none.
std::string outside_address()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return "";
    std::string found;
    for (const ifaddrs* a = list; a && found.empty(); a = a->ifa_next) {
        // An interface may have no address at all, so the null test has to come first; the family
        // test makes the cast below valid.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & IFF_LOOPBACK))
            continue;
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
        found = text;
    }
    freeifaddrs(list);
    return found;
}

} // namespace

TEST(Protocol, OtherMachinesReachThePlayerOnlyWhenOpenedToThem)
{
    const std::string outside = outside_address();
    if (outside.empty())
        GTEST_SKIP() << "no network interface besides loopback";
    const struct {
        const char* setting;
        bool from_loopback;
        bool from_outside;
    } cases[] = {{nullptr, true, false}, {"127.0.0.1", true, false}, {"0.0.0.0", true, true}, {outside.c_str(), false, true}};
    // The four cases take ports 22708 to 22711, so none depends on the previous player's port
    // being free again.
    int port = 22708;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "unset");
        Player player(port, c.setting);
        Client local(port);
        EXPECT_EQ(local.connected(), c.from_loopback);
        Client remote(port, outside.c_str());
        EXPECT_EQ(remote.connected(), c.from_outside);
        if (remote.connected()) {
            EXPECT_EQ(remote.receive(kGreeting.size()), kGreeting);
        }
        port++;
    }
}

TEST(Protocol, ListenerFailuresEndThePlayer)
{
    Player first(22712);
    const struct {
        int port;
        const char* setting;
        int status;
    } cases[] = {{22713, "not-an-address", 1}, {22712, nullptr, 2}};
    for (const auto& c : cases) {
        Player player(c.port, c.setting);
        // For the port in use, the constructor's probe can reach the first player and return
        // early, so the end of the second has to be awaited here.
        EXPECT_TRUE(eventually([&] { return player.exit_status() != -1; }));
        EXPECT_EQ(player.exit_status(), c.status) << (c.setting ? c.setting : "port in use");
    }
}

// What the player prints while it serves a client: the connection, each order, and each held button.
TEST(Protocol, PlayerReportsOrdersAndHeldButtons)
{
    constexpr int kPort = 26210;
    constexpr double kPatience = 30;
    // Player sends its standard output to /dev/null, so this test uses ChildProcess, which
    // collects it.
    ChildProcess player(bin_path("player"), {"ZSY/empty.zsy"}, {remote_port_env(kPort)});
    player.send("41");
    ASSERT_TRUE(player.wait_for("Reading [", kPatience)) << player.output();
    Client client(kPort);
    ASSERT_TRUE(client.connected());
    EXPECT_EQ(client.receive(kGreeting.size() + kPrompt.size()), kGreeting + kPrompt);
    client.send("PORTA=1\r\n");
    EXPECT_EQ(client.receive(4 + kPrompt.size()), on_wire("0\r\n") + kPrompt);
    // With PORTA=1 in force, F1 grows by half at each step: 0.01, 0.015, 0.0225. The third value
    // shows that the button repeats without another request.
    ASSERT_TRUE(player.wait_for("F1 [0.022500]\n", kPatience)) << player.output();
    client.send("PORTA=0;FINISH\r\n");
    EXPECT_EQ(client.receive(4), on_wire("1\r\n"));
    // The order's line is ended by whatever prints next.
    ASSERT_TRUE(player.wait_for("ORDER:[PORTA=0;FINISH] : ", kPatience)) << player.output();

    const char* const in_order[] = {"THREAD\n",         "AFT : ",         "SDLNet_TCP_Accepted: ",
                                    "ORDER:[PORTA=1] : ", "F1 [0.010000]\n", "F1 [0.015000]\n",
                                    "F1 [0.022500]\n",   "ORDER:[PORTA=0;FINISH] : "};
    const std::string& out = player.output();
    size_t at = 0;
    for (const char* text : in_order) {
        // Each search starts where the last text was found, so other output may lie between but
        // the order must hold.
        const size_t found = out.find(text, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << text << "\n" << out;
        at = found;
    }
}
