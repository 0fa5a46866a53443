#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/generator.h"
#include "engine/note_table.h"
#include "engine/sequencer.h"
#include "host/midi.h"
#include "midi_fixture.h"

namespace {

using Bytes = MidiBytes;

struct Seen {
    long long frame;
    int status;
    int note;
    int velocity;
    bool operator==(const Seen& o) const
    {
        return frame == o.frame && status == o.status && note == o.note && velocity == o.velocity;
    }
};

std::ostream& operator<<(std::ostream& out, const Seen& s)
{
    return out << "{" << s.frame << ", " << std::hex << s.status << std::dec << ", " << s.note << ", " << s.velocity
               << "}";
}

const Bytes kTempoHalf = {0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90}; // 250000 microseconds a quarter note
const Bytes kEnd = {0xFF, 0x2F, 0x00};

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

} // namespace

// Hand-made files: the notes and the frames they apply at (96 ticks a quarter note, 120 beats a minute unless a
// tempo change says otherwise, so 96 ticks are 22050 frames), or the reason the file is refused.
TEST(MidiFile, NotesAndFramesOrTheError)
{
    const struct {
        const char* what;
        Bytes file;
        std::vector<Seen> notes;
        long long end_frame;
        const char* error; // null when the file is good
    } cases[] = {
        {"running status, velocity 0 as note-off",
         midi_file(0, 96, {midi_track({0x00, 0x90, 60, 100, 0x60, 62, 90, 0x60, 60, 0, 0x00, 0x80, 62, 64, 0x00, 0xFF, 0x2F, 0x00})}),
         {{0, 0x90, 60, 100}, {22050, 0x90, 62, 90}, {44100, 0x90, 60, 0}, {44100, 0x80, 62, 64}}, 44100, nullptr},
        {"tempo change halves the quarter note from tick 96 on",
         midi_file(0, 96, {midi_track(join({{0x00, 0x90, 60, 1, 0x60}, kTempoHalf, {0x00, 0x90, 61, 1, 0x60, 0x90, 62, 1, 0x01},
                                            kEnd}))}),
         {{0, 0x90, 60, 1}, {22050, 0x90, 61, 1}, {33075, 0x90, 62, 1}}, 33190, nullptr},
        {"format 1: the tempo of track 1 rules track 2, equal ticks keep the track order",
         midi_file(1, 96, {midi_track(join({{0x00}, kTempoHalf, {0x60, 0x91, 40, 5, 0x00}, kEnd})),
                           midi_track({0x60, 0x92, 41, 6, 0x60, 0x82, 41, 0, 0x00, 0xFF, 0x2F, 0x00})}),
         {{11025, 0x91, 40, 5}, {11025, 0x92, 41, 6}, {22050, 0x82, 41, 0}}, 22050, nullptr},
        {"one tick rounds to the nearest frame; sysex and unknown chunks are passed over",
         midi_file(0, 96,
                   {midi_chunk("XYZW", {0}), midi_track({0x00, 0xF0, 0x02, 0x7E, 0xF7, 0x01, 0xC0, 5, 0x00, 0x90, 70, 9})},
                   1),
         {{230, 0x90, 70, 9}}, 230, nullptr},
        {"truncated track", midi_file(0, 96, {midi_track({0x00, 0x90, 60})}), {}, 0, "track 1 is truncated"},
        {"length past the end",
         [] {
             Bytes f = midi_file(0, 96, {midi_track({0x00, 0x90, 60, 1})});
             f[21] = 0x40; // the track's length now claims more bytes than follow
             return f;
         }(),
         {}, 0, "track 1's length runs past the end of the file"},
        {"fewer tracks than the header counts", midi_file(1, 96, {midi_track(join({{0x00}, kEnd}))}, 2), {}, 0,
         "the file ends after 1 of 2 tracks"},
        {"a data byte with no status to run on", midi_file(0, 96, {midi_track({0x00, 60, 100})}), {}, 0,
         "track 1 has a data byte where a status byte is due"},
        {"running status does not survive a meta event",
         midi_file(0, 96, {midi_track(join({{0x00, 0x90, 60, 1, 0x00}, kTempoHalf, {0x00, 61, 1}}))}), {}, 0,
         "track 1 has a data byte where a status byte is due"},
        {"a quantity longer than four bytes", midi_file(0, 96, {midi_track({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 1})}),
         {}, 0, "track 1 has a number longer than four bytes"},
        {"not a MIDI file", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}, {}, 0,
         "not a standard MIDI file (no MThd header)"},
        {"format 2", midi_file(2, 96, {midi_track(join({{0x00}, kEnd}))}), {}, 0, "format 2 is not supported (only 0 and 1)"},
        {"SMPTE time", midi_file(0, 0xE728, {midi_track(join({{0x00}, kEnd}))}), {}, 0,
         "only a division in ticks per quarter note is supported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MIDI_TUNE tune;
        std::string error;
        const bool ok = parse_midi(c.file, &tune, &error);
        if (c.error) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error, c.error);
            continue;
        }
        ASSERT_TRUE(ok) << error;
        std::vector<Seen> seen;
        for (const MIDI_EVENT& e : tune.events)
            seen.push_back({e.frame, e.bytes[0], e.bytes[1], e.bytes[2]});
        EXPECT_EQ(seen, c.notes);
        EXPECT_EQ(tune.end_frame, c.end_frame);
    }
}

// Messages in order, and the patch's one keyboard (in a sub-patch) after each: the note, the gate, the sync request.
TEST(MidiNotes, OneKeyboardFollowsTheLastNotePlayed)
{
    GENERATOR patch;
    auto* sub = new GENERATOR;
    patch.generators.push_back(sub);
    sub->keyboards.push_back(new KEYBOARD);
    const struct {
        const char* what;
        Bytes message;
        int octave, note, gate, pending;
    } steps[] = {
        {"note-on 60: octave 4, note 1", {0x90, 60, 100}, 4, 1, 1, 1},
        {"note 10 lies below the table", {0x90, 10, 100}, 4, 1, 1, 0},
        {"note-on 72 on channel 6 takes over", {0x95, 72, 1}, 5, 1, 1, 1},
        {"note-off of 60, no longer the last note", {0x80, 60, 0}, 5, 1, 1, 0},
        {"another controller", {0xB0, 72, 0}, 5, 1, 1, 0},
        {"velocity 0 of the last note closes the gate", {0x90, 72, 0}, 5, 1, 0, 0},
        {"note-on 127, the top of MIDI", {0x90, 127, 64}, 9, 8, 1, 1},
        {"note-off of 127 closes the gate", {0x80, 127, 64}, 9, 8, 0, 0},
        {"a second note-off finds no note held", {0x80, 127, 64}, 9, 8, 0, 0},
        {"note-on 11, the table's first entry", {0x90, 11, 64}, 0, 0, 1, 1},
        {"all notes off, on any channel", {0xBF, 123, 0}, 0, 0, 0, 0},
        {"note-on 11 again", {0x90, 11, 64}, 0, 0, 1, 1},
        {"all sound off", {0xB0, 120, 0}, 0, 0, 0, 0},
        {"a message cut short", {0x90, 40}, 0, 0, 0, 0},
    };
    MIDI_VOICE voice;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        for (GENERATOR* g : {&patch, sub})
            for (KEYBOARD* k : g->keyboards)
                k->pending = 0;
        apply_midi_message(patch, voice, s.message.data(), s.message.size());
        for (GENERATOR* g : {&patch, sub})
            for (KEYBOARD* k : g->keyboards) {
                EXPECT_EQ(k->octave, s.octave);
                EXPECT_EQ(k->note, s.note);
                EXPECT_EQ(k->gate, s.gate);
                EXPECT_EQ(k->pending, s.pending);
            }
    }
}

namespace {

// Each keyboard of the patch, in the order given: its name's last letter, the MIDI note it sounds or "-" for a
// closed gate, and "*" when it was (re)triggered by the last message.
std::string voices(const std::vector<KEYBOARD*>& keys)
{
    std::string shown;
    for (const KEYBOARD* k : keys) {
        shown += std::string(1, k->name[std::strlen(k->name) - 1]);
        shown += k->gate ? std::to_string(11 + 12 * k->octave + k->note) : "-";
        shown += k->pending ? "* " : " ";
    }
    return shown;
}

} // namespace

// Keyboards are voices in patch file order, a sub-patch's after its parent's own: the free one takes a note, else
// the one whose note started first; a note-off closes the keyboard holding the note and nothing else.
TEST(MidiNotes, ChordsOverThePatchsKeyboards)
{
    GENERATOR patch("tests/host/data/four_keys.zsy");
    const std::vector<KEYBOARD*> keys = {patch.get_KEYBOARD_by_name("KEYBOARD_A"),
                                         patch.get_KEYBOARD_by_name("KEYBOARD_B"),
                                         patch.get_KEYBOARD_by_name("KEYBOARD_C"),
                                         patch.generators.at(0)->get_KEYBOARD_by_name("KEYBOARD_D")};
    for (const KEYBOARD* k : keys)
        ASSERT_NE(k, nullptr);
    const struct {
        const char* what;
        Bytes message;
        const char* after;
    } steps[] = {
        {"the first note to the first keyboard", {0x90, 60, 100}, "A60* B- C- D- "},
        {"the second to the next free one", {0x91, 64, 100}, "A60 B64* C- D- "},
        {"a third", {0x90, 67, 100}, "A60 B64 C67* D- "},
        {"the sub-patch's keyboard comes after its parent's", {0x90, 72, 100}, "A60 B64 C67 D72* "},
        {"all busy: the earliest note is stolen and retriggered", {0x90, 76, 100}, "A76* B64 C67 D72 "},
        {"the stolen note's note-off is ignored", {0x80, 60, 0}, "A76 B64 C67 D72 "},
        {"a note-off closes the keyboard holding it", {0x90, 64, 0}, "A76 B- C67 D72 "},
        {"a new note takes the freed keyboard", {0x90, 79, 100}, "A76 B79* C67 D72 "},
        {"the earliest left is now the third keyboard's", {0x90, 81, 100}, "A76 B79 C81* D72 "},
        {"a note never played", {0x80, 99, 0}, "A76 B79 C81 D72 "},
        {"all notes off closes every gate", {0xB0, 123, 0}, "A- B- C- D- "},
        {"one note twice: two keyboards", {0x90, 60, 100}, "A60* B- C- D- "},
        {"the second of them", {0x90, 60, 100}, "A60 B60* C- D- "},
        {"its note-off closes the one that started first", {0x80, 60, 0}, "A- B60 C- D- "},
        {"the free keyboard first in file order", {0x90, 62, 100}, "A62* B60 C- D- "},
    };
    MIDI_VOICE voice;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        for (KEYBOARD* k : keys)
            k->pending = 0;
        apply_midi_message(patch, voice, s.message.data(), s.message.size());
        EXPECT_EQ(voices(keys), s.after);
    }
}

// A reload that rebuilds a sub-patch's keyboard lets go of the live voice's notes: the next note takes the first
// keyboard, all others closed, rather than stealing among voices the reload changed.
TEST(MidiNotes, ReloadLetsGoOfTheLiveNotes)
{
    GENERATOR patch("tests/host/data/four_keys.zsy");
    const Bytes panic = {0xB0, 123, 0};
    apply_live_midi(patch, panic.data(), panic.size()); // the live voice is the program's: start from none held
    for (const unsigned char note : {60, 64, 67, 72}) {
        const Bytes on = {0x90, note, 100};
        apply_live_midi(patch, on.data(), on.size());
    }
    patch.generators.at(0)->load_ZSY("tests/host/data/one_key.zsy");
    request_live_voice_reset();
    const std::vector<KEYBOARD*> keys = {patch.get_KEYBOARD_by_name("KEYBOARD_A"),
                                         patch.get_KEYBOARD_by_name("KEYBOARD_B"),
                                         patch.get_KEYBOARD_by_name("KEYBOARD_C"),
                                         patch.generators.at(0)->get_KEYBOARD_by_name("KEYBOARD_D")};
    for (KEYBOARD* k : keys)
        k->pending = 0;
    const Bytes on = {0x90, 76, 100};
    apply_live_midi(patch, on.data(), on.size());
    EXPECT_EQ(voices(keys), "A76* B- C- D- ");
}

// The bend wheel scales every keyboard's frequency over two semitones; at rest the note table's own frequency.
TEST(MidiNotes, PitchBendScalesTheKeyboardsFrequency)
{
    fill_NOTE2FREQ();
    GENERATOR patch("tests/host/data/four_keys.zsy");
    KEYBOARD* key = patch.get_KEYBOARD_by_name("KEYBOARD_A");
    ASSERT_NE(key, nullptr);
    MIDI_VOICE voice;
    const Bytes a4 = {0x90, 69, 100};
    apply_midi_message(patch, voice, a4.data(), a4.size());
    const struct {
        Bytes message;
        double frequency;
    } cases[] = {
        {{0xE0, 0x00, 0x40}, 440.0},                                  // at rest: exactly the table's
        {{0xE3, 0x00, 0x00}, 440.0 * std::pow(2.0, -2.0 / 12)},       // all the way down, on any channel
        {{0xE0, 0x7F, 0x7F}, 440.0 * std::pow(2.0, 2.0 * 8191 / 8192 / 12)}, // all the way up
        {{0xE0, 0x00, 0x60}, 440.0 * std::pow(2.0, 1.0 / 12)},        // halfway up: a semitone
    };
    for (const auto& c : cases) {
        apply_midi_message(patch, voice, c.message.data(), c.message.size());
        key->evolue();
        EXPECT_NEAR(key->value, c.frequency, c.frequency * 1e-6) << c.frequency;
    }
    const Bytes rest = {0xE0, 0x00, 0x40};
    apply_midi_message(patch, voice, rest.data(), rest.size());
    key->evolue();
    EXPECT_EQ(key->value, static_cast<float>(NOTE2FREQ[69 - 11])) << "at rest the bend changes no bit";
}

// A buffer split at the events due inside it: the pieces rendered, and the events left for the next buffer.
TEST(MidiNotes, RenderInPiecesSplitsAtOffsets)
{
    const std::vector<long long> offsets = {0, 0, 5, 9, 10, 12};
    std::string trace;
    const int applied = render_in_pieces(
        10, static_cast<int>(offsets.size()), [&](int i) { return offsets[i]; },
        [&](int i) { trace += "e" + std::to_string(i) + " "; },
        [&](int from, int n) { trace += "r" + std::to_string(from) + "+" + std::to_string(n) + " "; });
    EXPECT_EQ(trace, "e0 e1 r0+5 e2 r5+4 e3 r9+1 ");
    EXPECT_EQ(applied, 4);
}
