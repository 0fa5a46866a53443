// MIDI learn: right clicks and controllers bind, unbind and cancel; what it binds drives the knob as a file's binding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/generator.h"
#include "engine/note_table.h"
#include "engine/vco.h"
#include "host/midi_control.h"
#include "host/midi_learn.h"

namespace {

// One step of a person's: a right click on a knob ("VCO_1 FREQ"), elsewhere (""), a controller ("cc 74"), or Escape.
struct Step {
    const char* act;
    LEARNED learned;
    const char* bindings; // the bindings after it, as the file lists them without its comment line
    bool waiting;
};

LEARNED act(MIDI_LEARN& learn, const std::string& what)
{
    if (what == "escape")
        return learn.escape();
    if (what.rfind("cc ", 0) == 0)
        return learn.controller(std::stoi(what.substr(3)));
    const std::size_t space = what.find(' ');
    return space == std::string::npos ? learn.right_click("", "")
                                      : learn.right_click(what.substr(0, space), what.substr(space + 1));
}

std::string listed(const MIDI_LEARN& learn)
{
    const std::string text = format_midi_bindings(learn.bindings());
    return text.substr(text.find('\n') + 1);
}

} // namespace

TEST(MidiLearn, RightClicksAndControllersBindUnbindAndCancel)
{
    const Step steps[] = {
        {"cc 7", LEARNED::nothing, "", false},                        // no knob awaited: a controller binds nothing
        {"", LEARNED::nothing, "", false},                            // a right click on no knob
        {"VCO_1 FREQ", LEARNED::waiting, "", true},
        {"cc 120", LEARNED::nothing, "", true},                       // a mode message binds nothing
        {"cc 74", LEARNED::bound, "74 VCO_1 FREQ\n", false},
        {"cc 75", LEARNED::nothing, "74 VCO_1 FREQ\n", false},        // bound once only
        {"VCA_1 ATTACK", LEARNED::waiting, "74 VCO_1 FREQ\n", true},
        {"VCA_1 ATTACK", LEARNED::cancelled, "74 VCO_1 FREQ\n", false}, // the same knob again
        {"VCA_1 ATTACK", LEARNED::waiting, "74 VCO_1 FREQ\n", true},
        {"", LEARNED::cancelled, "74 VCO_1 FREQ\n", false},           // a right click elsewhere
        {"VCA_1 ATTACK", LEARNED::waiting, "74 VCO_1 FREQ\n", true},
        {"escape", LEARNED::cancelled, "74 VCO_1 FREQ\n", false},
        {"escape", LEARNED::nothing, "74 VCO_1 FREQ\n", false},
        {"VCA_1 ATTACK", LEARNED::waiting, "74 VCO_1 FREQ\n", true},
        {"VCO_2 POWER", LEARNED::waiting, "74 VCO_1 FREQ\n", true},   // another knob is awaited instead
        {"cc 74", LEARNED::bound, "74 VCO_1 FREQ\n74 VCO_2 POWER\n", false}, // one controller, two knobs
        {"VCO_1 FREQ", LEARNED::unbound, "74 VCO_2 POWER\n", false},  // a second right click unbinds
        {"VCO_1 FREQ", LEARNED::waiting, "74 VCO_2 POWER\n", true},
        {"cc 1", LEARNED::bound, "74 VCO_2 POWER\n1 VCO_1 FREQ\n", false},
    };
    MIDI_LEARN learn;
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string("[") + s.act + "] after " + listed(learn));
        EXPECT_EQ(act(learn, s.act), s.learned);
        EXPECT_EQ(listed(learn), s.bindings);
        EXPECT_EQ(learn.waiting(), s.waiting);
    }
    EXPECT_EQ(learn.controller_of("VCO_2", "POWER"), 74);
    EXPECT_EQ(learn.controller_of("VCA_1", "ATTACK"), -1);
}

// The live input's last controller binds the knob awaited, and its bindings then drive the patch: a button at 64.
TEST(MidiLearn, TheLiveControllerMovedBindsAndDrivesTheButton)
{
    fill_NOTE2FREQ();
    GENERATOR patch("ZSY/poly.zsy");
    VCO& vco = *patch.get_VCO_by_name("VCO_2");
    MIDI_LEARN learn({{74, "VCO_1", "FREQ"}});
    EXPECT_EQ(learn.right_click("VCO_2", "POWER"), LEARNED::waiting);
    const unsigned before = last_live_move().count;
    const unsigned char move[] = {0xB5, 64, 10};
    apply_live_input(patch, move, sizeof move);
    const LIVE_MOVE moved = last_live_move();
    EXPECT_EQ(moved.count, before + 1);
    EXPECT_EQ(learn.controller(moved.controller), LEARNED::bound);
    std::vector<std::string> messages;
    publish_live_controls(bind_controls(patch, learn.bindings(), "poly.zsy.midi", &messages));
    EXPECT_TRUE(messages.empty());
    for (const auto& [position, power] : {std::pair{63, 0}, std::pair{64, 1}, std::pair{127, 1}, std::pair{0, 0}}) {
        const unsigned char cc[] = {0xB0, 64, static_cast<unsigned char>(position)};
        apply_live_input(patch, cc, sizeof cc);
        EXPECT_EQ(vco.power, power) << "at " << position;
    }
    publish_live_controls({});
}
