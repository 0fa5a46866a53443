// Chords rendered offline from MIDI files are the patch played note by note through its keyboards by hand,
// sample for sample: the voice each note takes, the stolen and the ignored note-offs.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "child_process.h"
#include "engine/generator.h"
#include "engine/note_table.h"
#include "engine/sequencer.h"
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

std::vector<std::int16_t> offline(const std::string& mid)
{
    const std::string wav = mid + ".wav";
    ChildProcess render(bin_path("zsyrender"), {"--midi", mid, kPatch, wav, "0.75"});
    EXPECT_EQ(render.wait_exit(kPatience), 0) << render.output();
    std::ifstream file(wav, std::ios::binary);
    return wav_samples({std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()});
}

// The patch rendered in-process, its keyboards moved by hand at their frames.
std::vector<std::int16_t> by_hand(const std::vector<KeyMove>& moves)
{
    fill_NOTE2FREQ();
    GENERATOR patch(kPatch);
    publish_patch(&patch);
    std::vector<std::int16_t> samples(2 * kFrames);
    long long done = 0;
    for (size_t i = 0; i <= moves.size(); i++) {
        const long long until = i < moves.size() ? moves[i].frame : kFrames;
        if (until > done)
            instrument_callback(nullptr, samples.data() + 2 * done, static_cast<int>(4 * (until - done)), nullptr);
        done = std::max(done, until);
        if (i == moves.size())
            break;
        KEYBOARD* key = patch.get_KEYBOARD_by_name(moves[i].keyboard);
        EXPECT_NE(key, nullptr) << moves[i].keyboard;
        if (!key)
            continue;
        if (moves[i].note < 0) {
            key->UNTRIG();
            continue;
        }
        key->octave = (moves[i].note - 11) / 12;
        key->note = (moves[i].note - 11) % 12;
        key->TRIG();
        key->pending = 1;
    }
    publish_patch(nullptr);
    CALLBACK_READY.store(0);
    return samples;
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
        const std::vector<std::int16_t> got = offline(tune_file("chords" + std::to_string(n++) + ".mid", c.events));
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); i++)
            ASSERT_EQ(got[i], expected[i]) << "first difference at frame " << i / 2;
    }
}
