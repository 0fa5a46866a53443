// MIDI learn's bindings file: each line a binding or, malformed, one message naming it; written and read back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/midi_bindings.h"
#include "wav_fixture.h"

// Exercises the bindings parser, formatter and file reader of host/midi_bindings.h. The first test
// puts one line at a time after a fixed good line, compares the bindings and messages it gives,
// then formats the result and parses it again. The second goes through real files: the bindings
// sit at the patch's path plus ".midi", so it checks the missing file before it writes one.
TEST(MidiBindings, LinesGiveBindingsOrMessages)
{
    const struct {
        const char* line;
        std::vector<MIDI_BINDING> bindings; // after "1 VCO_1 FREQ" on line 1
        const char* message;                // for line 2, "" for none
    } cases[] = {
        {"74 VCA_1 ATTACK", {{1, "VCO_1", "FREQ"}, {74, "VCA_1", "ATTACK"}}, ""},
        {"  0\tVCA_1   POWER  \r", {{1, "VCO_1", "FREQ"}, {0, "VCA_1", "POWER"}}, ""},
        {"119 X Y", {{1, "VCO_1", "FREQ"}, {119, "X", "Y"}}, ""},
        {"# a comment", {{1, "VCO_1", "FREQ"}}, ""},
        {"", {{1, "VCO_1", "FREQ"}}, ""},
        {"120 VCA_1 ATTACK", {{1, "VCO_1", "FREQ"}}, "f.midi:2: [120 VCA_1 ATTACK] names no controller 0 to 119"},
        {"-1 VCA_1 ATTACK", {{1, "VCO_1", "FREQ"}}, "f.midi:2: [-1 VCA_1 ATTACK] names no controller 0 to 119"},
        {"7a VCA_1 ATTACK", {{1, "VCO_1", "FREQ"}}, "f.midi:2: [7a VCA_1 ATTACK] names no controller 0 to 119"},
        {"0074 VCA_1 ATTACK", {{1, "VCO_1", "FREQ"}}, "f.midi:2: [0074 VCA_1 ATTACK] names no controller 0 to 119"},
        {"74 VCA_1", {{1, "VCO_1", "FREQ"}}, "f.midi:2: [74 VCA_1] is not CONTROLLER MODULE KNOB"},
        {"74 VCA_1 ATTACK x", {{1, "VCO_1", "FREQ"}}, "f.midi:2: [74 VCA_1 ATTACK x] is not CONTROLLER MODULE KNOB"},
        {"74 VCA;1 ATTACK", {{1, "VCO_1", "FREQ"}},
         "f.midi:2: [74 VCA;1 ATTACK] has a name with a character a patch file's names cannot hold"},
        {"5 VCO_1 FREQ", {{1, "VCO_1", "FREQ"}}, "f.midi:2: [5 VCO_1 FREQ] binds a knob line 1 binds already"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> messages;
        const auto got = parse_midi_bindings(std::string("1 VCO_1 FREQ\n") + c.line + "\n", "f.midi", &messages);
        EXPECT_EQ(got, c.bindings);
        // Whole vectors are compared, so a good line that leaves a message fails as surely as a
        // bad line that leaves two.
        EXPECT_EQ(messages, *c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
        std::vector<std::string> again;
        EXPECT_EQ(parse_midi_bindings(format_midi_bindings(got), "g", &again), got) << "written, read back the same";
        EXPECT_TRUE(again.empty());
    }
}

// The file beside the patch is read; none is no bindings and no message.
TEST(MidiBindings, TheFileBesideThePatch)
{
    // The process id keeps test processes running side by side off each other's files.
    const std::string name = "bound_" + std::to_string(getpid()) + ".zsy";
    const std::string patch = write_bytes(name, {'\n'});
    // A file left by an earlier run with the same process id would spoil the check that none gives
    // no bindings.
    std::remove((patch + ".midi").c_str());
    std::vector<std::string> messages;
    EXPECT_TRUE(read_midi_bindings(patch, &messages).empty());
    EXPECT_TRUE(messages.empty());
    // The second line, a lone x, is malformed: the binding before it must still come through, and
    // the message must carry the file's full path.
    write_bytes(name + ".midi", {'7', ' ', 'A', ' ', 'B', '\n', 'x', '\n'});
    EXPECT_EQ(read_midi_bindings(patch, &messages), (std::vector<MIDI_BINDING>{{7, "A", "B"}}));
    EXPECT_EQ(messages, std::vector<std::string>{patch + ".midi:2: [x] is not CONTROLLER MODULE KNOB"});
}
