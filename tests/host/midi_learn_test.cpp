// MIDI learn: a click, then a controller moved, binds; a second click unbinds; the bindings drive the live input.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/generator.h"
#include "engine/note_table.h"
#include "engine/vco.h"
#include "host/midi.h"
#include "host/midi_control.h"
#include "host/midi_learn.h"
#include "wav_fixture.h"

namespace {

void move(GENERATOR& patch, unsigned char controller, unsigned char position)
{
    const unsigned char bytes[] = {0xB0, controller, position};
    apply_live_midi(patch, bytes, sizeof bytes);
}

} // namespace

TEST(MidiLearn, ClickThenControllerBindsAndASecondClickUnbinds)
{
    std::ifstream in("ZSY/poly.zsy", std::ios::binary);
    const std::string path = write_bytes("learn_poly.zsy", {std::istreambuf_iterator<char>(in), {}});
    std::ofstream(path + ".midi") << "5 VCO_2 POWER\n";
    fill_NOTE2FREQ();
    GENERATOR patch(path.c_str());
    VCO& vco = *patch.get_VCO_by_name("VCO_1");
    std::vector<std::string> messages;
    MIDI_LEARN learn(patch, path, &messages);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(learn.controller_of("VCO_2", "POWER"), 5);

    learn.click("VCO_1", "AMOUNT");
    EXPECT_FALSE(learn.poll()) << "no controller moved yet";
    move(patch, 123, 0); // all notes off is no controller a knob takes
    EXPECT_FALSE(learn.poll());
    move(patch, 21, 0);
    EXPECT_EQ(vco.amount, 0.8f) << "the move that binds moves nothing";
    EXPECT_TRUE(learn.poll());
    EXPECT_EQ(learn.controller_of("VCO_1", "AMOUNT"), 21);
    EXPECT_FALSE(learn.poll()) << "one controller binds once";
    move(patch, 21, 0);
    EXPECT_EQ(vco.amount, 0.0f);
    EXPECT_EQ(format_midi_bindings(learn.bindings()),
              "# MIDI controller, module, knob: one binding a line\n5 VCO_2 POWER\n21 VCO_1 AMOUNT\n");

    learn.click("VCO_1", "AMOUNT");
    EXPECT_EQ(learn.controller_of("VCO_1", "AMOUNT"), -1);
    move(patch, 21, 127);
    EXPECT_FALSE(learn.poll()) << "the unbinding click awaits nothing";
    EXPECT_EQ(vco.amount, 0.0f);
    publish_live_controls({});
}
