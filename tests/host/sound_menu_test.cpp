#include <gtest/gtest.h>

#include <signal.h>
#include <termios.h>

#include <algorithm>
#include <memory>

#include "child_process.h"

namespace {

const std::string kSeparator = "---------------------------------------------------------\n";
const std::string kPrompt = "Press a corresponding number or ESC to quit\n";
const std::string kOutputMenu = kSeparator + "Output Type\n" + kSeparator + "1 - OSS - Open Sound System\n" +
                                "2 - ESD - Elightment Sound Daemon\n" +
                                "3 - ALSA 0.9 - Advanced Linux Sound Architecture\n" + "4 - NoSound\n" +
                                "5 - JACK - JACK Audio Connection Kit (or PipeWire)\n" + kSeparator +
                                kPrompt;
const std::string kNoSoundMenu =
    kSeparator + "NoSound Driver list\n" + kSeparator + "1 - NoSound\n" + kSeparator + kPrompt;
const std::string kRunning = "Reading [(null)][(null)]\n";

// Guards against a hung player, never a measure of speed.
constexpr double kPatience = 30;
constexpr int kFirstPort = 21000;

std::unique_ptr<ChildProcess> start_player(ChildProcess::Streams streams)
{
    static int port = kFirstPort;
    return std::make_unique<ChildProcess>(bin_path("player"), std::vector<std::string>{},
                                          std::vector<std::string>{remote_port_env(port++)}, streams);
}

// What the player printed from its first menu on.
std::string from_menus(const std::string& output)
{
    const size_t start = output.find(kSeparator);
    return start == std::string::npos ? output : output.substr(start);
}

bool same_settings(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

} // namespace

// Keys on a pipe: the menus read them one by one, and every way out but a driver ends with status 0.
TEST(SoundMenu, PipedKeys)
{
    const struct {
        const char* keys;
        std::string printed; // from the first menu on; for a running player, up to the first reading line
        bool runs;
    } cases[] = {
        {"41", kOutputMenu + kNoSoundMenu, true},
        {"40291", kOutputMenu + kNoSoundMenu, true}, // keys naming no driver are passed over
        {"x", kOutputMenu, false},
        {"\x1b", kOutputMenu, false},
        {"", kOutputMenu, false}, // end of input at the output menu
        {"4", kOutputMenu + kNoSoundMenu, false}, // end of input at the driver menu
        {"402\x1b", kOutputMenu + kNoSoundMenu, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.keys));
        auto player = start_player(ChildProcess::Streams::pipes);
        player->send(c.keys);
        if (c.runs) {
            ASSERT_TRUE(player->wait_for(kRunning, kPatience)) << player->output();
            const std::string shown = from_menus(player->output());
            EXPECT_EQ(shown.substr(0, c.printed.size()), c.printed);
        } else {
            player->close_input();
            EXPECT_EQ(player->wait_exit(kPatience), 0);
            EXPECT_EQ(from_menus(player->output()), c.printed);
        }
    }
}

// On a terminal the menus switch off line mode, and every way out puts the terminal back as it was.
TEST(SoundMenu, TerminalRestoredAtEveryExit)
{
    const struct {
        const char* keys;
        std::string shown;      // printed once the keys are read: the menus wait, or the player runs
        const char* ending_key; // the menu's own exit, or null to end by a signal
        int ending_signal;
    } cases[] = {
        {"", kOutputMenu, "x", 0},
        {"4", kNoSoundMenu, "\x1b", 0},
        {"41", kRunning, nullptr, SIGTERM},
        {"41", kRunning, nullptr, SIGINT},
        {"41", kRunning, nullptr, SIGHUP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.keys) + " then signal " + std::to_string(c.ending_signal));
        auto player = start_player(ChildProcess::Streams::terminal);
        termios before{};
        ASSERT_EQ(tcgetattr(player->terminal(), &before), 0);
        player->send(c.keys);
        // The terminal turns every \n into \r\n.
        std::string marker;
        for (char ch : c.shown)
            marker += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
        ASSERT_TRUE(player->wait_for(marker, kPatience)) << player->output();
        if (*c.keys) { // a key was read, so the terminal has been switched
            termios during{};
            tcgetattr(player->terminal(), &during);
            EXPECT_EQ(during.c_lflag & ICANON, 0u) << "keys come without Enter";
            EXPECT_NE(during.c_lflag & ECHO, 0u) << "echo stays on";
        }
        if (c.ending_key) {
            player->send(c.ending_key);
            EXPECT_EQ(player->wait_exit(kPatience), 0);
        } else {
            player->send_signal(c.ending_signal);
            EXPECT_EQ(player->wait_exit(kPatience), -c.ending_signal) << "dies of the signal, as uncaught";
        }
        termios after{};
        tcgetattr(player->terminal(), &after);
        EXPECT_TRUE(same_settings(before, after));
    }
}
