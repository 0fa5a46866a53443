/*
 * Starts the player program once for each listed patch and reads what it prints: the load line
 * must come, and no complaint word may appear. Each run is killed before the next one starts.
 */
#include <gtest/gtest.h>

#include <string>

#include "child_process.h"

TEST(PlayerPatches, PlayerPlaysEveryProjectPatch)
{
    const char* const patches[] = {"ZZZ",      "empty",   "vco",   "vca",    "pcf",     "sequencer",
                                   "keyboard", "sampler", "mixer", "values", "subpatch", "effects"};
    int port = 25000; // this test program's ports: 25000 to 25099
    for (const char* name : patches) {
        const std::string patch = std::string("ZSY/") + name + ".zsy";
        // Every run takes a fresh port, 25000 to 25011 for the twelve patches.
        ChildProcess player(bin_path("player"), {patch}, {"ZSY_REMOTE_PORT=" + std::to_string(port++)});
        player.send("41"); // the NoSound output and its only driver
        EXPECT_TRUE(player.wait_for("Reading [" + patch + "][" + patch + "]\n", 20)) << player.output();
        for (const char* complaint : {"Cannot Found", "Erreur", "Error", "Ligne ", "Line ", "Must Specify"})
            EXPECT_EQ(player.output().find(complaint), std::string::npos) << name << ": " << player.output();
        player.kill_now();
    }
}
