// Chords rendered offline from MIDI files are the patch played note by note through its keyboards by hand,
// sample for sample: the voice each note takes, the stolen and the ignored note-offs.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "child_process.h"
#include "engine/generator.h"
#include "engine/note_table.h"
#include "engine/sequencer.h"
#include "engine/vco.h"
#include "host/wave_viewer.h"
#include "midi_fixture.h"
#include "wav_fixture.h"

namespace {

constexpr const char* kPatch = "ZSY/poly.zsy";
constexpr double kPatience = 60;
constexpr long long kFrames = 33075; // 0.75 s, exactly

struct Event {
    long long frame;
    unsigned char bytes[3];
};

// What the keyboard of that name does at the frame: takes the MIDI note, or closes its gate (-1).
struct KeyMove {
    long long frame;
    const char* keyboard;
    int note;
};

// The events as a MIDI file whose ticks are frames: 22050 ticks a quarter note at 120 beats a minute.
std::string tune_file(const std::string& name, const std::vector<Event>& events)
{
    MidiBytes body;
    long long at = 0;
    for (const Event& e : events) {
        put_quantity(body, static_cast<unsigned long>(e.frame - at));
        body.insert(body.end(), e.bytes, e.bytes + 3);
        at = e.frame;
    }
    body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
    return write_bytes(name, midi_file(0, 22050, {midi_track(body)}));
}

std::vector<std::int16_t> offline(const std::string& mid, const char* patch = kPatch)
{
    const std::string wav = mid + ".wav";
    ChildProcess render(bin_path("zsyrender"), {"--midi", mid, patch, wav, "0.75"});
    EXPECT_EQ(render.wait_exit(kPatience), 0) << render.output();
    std::ifstream file(wav, std::ios::binary);
    return wav_samples({std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()});
}

// A change made by hand to the patch at the frame.
struct Move {
    long long frame;
    std::function<void(GENERATOR&)> make;
};

Move key_move(const KeyMove& m)
{
    return {m.frame, [m](GENERATOR& patch) {
                KEYBOARD* key = patch.get_KEYBOARD_by_name(m.keyboard);
                ASSERT_NE(key, nullptr) << m.keyboard;
                if (m.note < 0)
                    return key->UNTRIG();
                key->octave = (m.note - 11) / 12;
                key->note = (m.note - 11) % 12;
                key->TRIG();
                key->pending = 1;
            }};
}

// The patch rendered in-process, changed by hand at the moves' frames.
std::vector<std::int16_t> by_hand(const std::vector<Move>& moves, const char* path = kPatch)
{
    fill_NOTE2FREQ();
    GENERATOR patch(path);
    publish_patch(&patch);
    std::vector<std::int16_t> samples(2 * kFrames);
    long long done = 0;
    for (size_t i = 0; i <= moves.size(); i++) {
        const long long until = i < moves.size() ? moves[i].frame : kFrames;
        if (until > done)
            instrument_callback(nullptr, samples.data() + 2 * done, static_cast<int>(4 * (until - done)), nullptr);
        done = std::max(done, until);
        if (i < moves.size())
            moves[i].make(patch);
    }
    publish_patch(nullptr);
    CALLBACK_READY.store(0);
    return samples;
}

std::vector<std::int16_t> by_hand(const std::vector<KeyMove>& moves)
{
    std::vector<Move> made;
    for (const KeyMove& m : moves)
        made.push_back(key_move(m));
    return by_hand(made);
}

void expect_same(const std::vector<std::int16_t>& got, const std::vector<std::int16_t>& expected)
{
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); i++)
        ASSERT_EQ(got[i], expected[i]) << "first difference at frame " << i / 2;
}

} // namespace

TEST(Chords, OfflineRenderIsThePatchPlayedByHand)
{
    const struct {
        const char* what;
        std::vector<Event> events;
        std::vector<KeyMove> moves;
    } cases[] = {
        {"a chord of three",
         {{1000, {0x90, 60, 100}}, {1000, {0x90, 64, 100}}, {1000, {0x90, 67, 100}}, {20000, {0x80, 64, 0}}},
         {{1000, "KEYBOARD_1", 60}, {1000, "KEYBOARD_2", 64}, {1000, "KEYBOARD_3", 67}, {20000, "KEYBOARD_2", -1}}},
        {"a fifth note steals the earliest, whose note-off is then ignored",
         {{1000, {0x90, 48, 100}},
          {2000, {0x90, 52, 100}},
          {3000, {0x90, 55, 100}},
          {4000, {0x90, 59, 100}},
          {9000, {0x90, 62, 100}},
          {12000, {0x80, 48, 0}},
          {15000, {0x80, 52, 0}}},
         {{1000, "KEYBOARD_1", 48},
          {2000, "KEYBOARD_2", 52},
          {3000, "KEYBOARD_3", 55},
          {4000, "KEYBOARD_4", 59},
          {9000, "KEYBOARD_1", 62},
          {15000, "KEYBOARD_2", -1}}},
        {"a release, and the next note takes the freed keyboard",
         {{500, {0x90, 60, 100}},
          {600, {0x90, 62, 100}},
          {5000, {0x80, 60, 0}},
          {7000, {0x90, 72, 100}},
          {7000, {0x90, 76, 100}}},
         {{500, "KEYBOARD_1", 60},
          {600, "KEYBOARD_2", 62},
          {5000, "KEYBOARD_1", -1},
          {7000, "KEYBOARD_1", 72},
          {7000, "KEYBOARD_3", 76}}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::int16_t> expected = by_hand(c.moves);
        expect_same(offline(tune_file("chords" + std::to_string(n++) + ".mid", c.events)), expected);
    }
}

// A tune's controller moves render as the bound fields set by hand at their frames: a knob at both ends of
// its range, a button turned off below 64 and left alone by a second move on the same side.
TEST(Chords, ControllerMovesRenderAsTheFieldsSetByHand)
{
    std::ifstream in(kPatch, std::ios::binary);
    const std::string patch = write_bytes("cc_poly.zsy", {std::istreambuf_iterator<char>(in), {}});
    {
        std::ofstream bindings(patch + ".midi");
        bindings << "7 VCO_1 AMOUNT\n70 VCO_2 POWER\n71 VCO_1 NOSUCH\n";
    }
    const std::vector<Event> events = {{100, {0x90, 60, 100}}, {100, {0x90, 67, 100}}, {5000, {0xB0, 7, 0}},
                                       {9000, {0xB0, 7, 127}},  {14000, {0xB0, 70, 20}}, {16000, {0xB2, 70, 90}},
                                       {17000, {0xB2, 71, 90}}};
    const auto field = [](long long frame, std::function<void(GENERATOR&)> make) { return Move{frame, make}; };
    const std::vector<Move> moves = {
        key_move({100, "KEYBOARD_1", 60}), key_move({100, "KEYBOARD_2", 67}),
        field(5000, [](GENERATOR& p) { p.get_VCO_by_name("VCO_1")->amount = 0.0f; }),
        field(9000, [](GENERATOR& p) { p.get_VCO_by_name("VCO_1")->amount = 1.0f; }),
        field(14000, [](GENERATOR& p) { p.get_VCO_by_name("VCO_2")->power = 0; }),
        field(16000, [](GENERATOR& p) { p.get_VCO_by_name("VCO_2")->power = 1; })};
    expect_same(offline(tune_file("controllers.mid", events), patch.c_str()), by_hand(moves, patch.c_str()));
}
