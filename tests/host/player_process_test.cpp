/*
 * Runs the player as a child process and checks it from outside, through its printed text, its
 * listening port and its exit status. Each test gives it a port in the environment, sends the menu
 * keys ahead, then waits for a known line or for the exit before looking at the output.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "child_process.h"

namespace {

// Ports of this test program; other test programs use other ranges.
constexpr int kPort = 24010;
// Kept apart from kPort because the test itself occupies this one.
constexpr int kTakenPort = 24011;

} // namespace

TEST(PlayerProcess, StartsInOrderListensAndReadsEverySecond)
{
    const auto started = std::chrono::steady_clock::now();
    ChildProcess player(bin_path("player"), {}, {remote_port_env(kPort)});
    // "4" opens the NoSound driver list and "1" picks its single entry.
    player.send("41");
    ASSERT_TRUE(player.wait_for("Reading [(null)][(null)]\n", 10)) << player.output();
    EXPECT_TRUE(port_is_listening(kPort));

    const std::string& out = player.output();
    const char* const in_order[] = {
        "Zmodular - InitSound&LoadZSY\n",
        "Generating Note Tabs\n",
        "Press a corresponding number or ESC to quit\n",
        "NoSound Driver list\n",
        "\tInit SDL_Net for the remote control on port",
        "Don't forget to put a ZSY file name after the command ...\n",
        "Reading [(null)][(null)]\n",
    };
    size_t at = 0;
    for (const char* line : in_order) {
        const size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << out;
        // The next search begins at this match, so a line printed only before it counts as
        // missing.
        at = found;
    }
    // The default patch loads its partitions ("Partitions Loading [...]"), but no patch is named.
    EXPECT_EQ(out.find("\nLoading ["), std::string::npos) << "no argument: nothing named";

    // The line comes again, and no oftener than once a second: n lines take the player at least n - 1
    // seconds, which the test's own clock, started before the player, can only overstate.
    const std::string line = "Reading [(null)][(null)]\n";
    ASSERT_TRUE(player.wait_for(line, 10, 2)) << player.output();
    int lines = 0;
    for (size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1))
        lines++;
    // Read after the lines are counted, so the elapsed time covers every line in the count.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Two lines after 1.3 s pass, as 1 + 1 = 2; two lines after 0.9 s fail, as the bound is then
    // 1.
    EXPECT_LE(lines, 1 + static_cast<int>(seconds)) << out;
}

// With an argument, the name fills both brackets that otherwise show (null), and a "Loading" line
// names it too.
TEST(PlayerProcess, NamesItsPatchWhenGivenOne)
{
    ChildProcess player(bin_path("player"), {"ZSY/empty.zsy"}, {remote_port_env(kPort)});
    player.send("41");
    ASSERT_TRUE(player.wait_for("Reading [ZSY/empty.zsy][ZSY/empty.zsy]\n", 10)) << player.output();
    EXPECT_NE(player.output().find("Loading [ZSY/empty.zsy]\n"), std::string::npos);
}

TEST(PlayerProcess, PortInUseEndsWithStatusTwo)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    // Lets bind succeed while connections from an earlier run linger in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kTakenPort);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Listening matters: on Linux two sockets that both set SO_REUSEADDR can bind one port as long
    // as neither listens.
    ASSERT_EQ(listen(fd, 1), 0);

    ChildProcess player(bin_path("player"), {}, {remote_port_env(kTakenPort)});
    player.send("41");
    EXPECT_EQ(player.wait_exit(10), 2);
    EXPECT_NE(player.output().find("SDLNet_TCP_Open: "), std::string::npos) << player.output();
    EXPECT_NE(player.output().find("NoSound Driver list"), std::string::npos) << "menu answered first";
    close(fd);
}
