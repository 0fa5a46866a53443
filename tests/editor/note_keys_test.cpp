/*
 * Feeds key presses to NOTE_KEYS and raw messages to the live MIDI queue, then looks at the
 * KEYBOARD module they end in. A key changes nothing in the patch by itself: the note waits in the
 * queue until apply_queued_midi hands it over, so that call stands between an input and its check.
 * The queue outlives a test, which is why those with a patch drain it before they start.
 */
#include <gtest/gtest.h>

#include "editor/note_keys.h"
#include "engine/generator.h"
#include "engine/sequencer.h"
#include "host/midi.h"

// Keys in order, each followed by the render callback's turn: what was taken, and the keyboard after it.
TEST(NoteKeys, TheLowerRowPlaysTheKeyboardsAsMidiNotesDo)
{
    GENERATOR patch;
    patch.keyboards.push_back(new KEYBOARD);
    apply_queued_midi(patch);  // what other tests of the program left
    NOTE_KEYS keys;
    // The rows run in order on one NOTE_KEYS and one patch, so each starts from the state the row
    // before it left. octave * 12 + note is the MIDI number less 11: 60 gives 49, octave 4 note 1,
    // while B, 71, gives 60, octave 5 note 0.
    const struct {
        const char* what;
        SDLKey key;
        bool down, taken;
        int octave, note, gate;
    } steps[] = {
        {"off, Z is the editor's", SDLK_z, true, false, 4, 1, 0},
        {"Tab turns the keys on", SDLK_TAB, true, true, 4, 1, 0},
        {"Tab's release", SDLK_TAB, false, true, 4, 1, 0},
        {"Z plays C of octave 4, MIDI 60", SDLK_z, true, true, 4, 1, 1},
        {"Z let go", SDLK_z, false, true, 4, 1, 0},
        {"S plays C sharp", SDLK_s, true, true, 4, 2, 1},
        {"M plays B, the keyboards' note 0 of octave 5", SDLK_m, true, true, 5, 0, 1},
        {"S let go: B still sounds", SDLK_s, false, true, 5, 0, 1},
        {"equals moves the octave up", SDLK_EQUALS, true, true, 5, 0, 1},
        {"M let go after the move still ends its own note", SDLK_m, false, true, 5, 0, 0},
        {"B plays G of octave 5", SDLK_b, true, true, 5, 8, 1},
        {"B let go", SDLK_b, false, true, 5, 8, 0},
        {"the keypad's minus moves it down", SDLK_KP_MINUS, true, true, 5, 8, 0},
        {"J plays A sharp of octave 4", SDLK_j, true, true, 4, 11, 1},
        {"J again, held: no second note", SDLK_j, true, true, 4, 11, 1},
        {"J let go", SDLK_j, false, true, 4, 11, 0},
        {"W is not a note key", SDLK_w, true, false, 4, 11, 0},
        {"Tab turns them off", SDLK_TAB, true, true, 4, 11, 0},
        {"off, S is the editor's again", SDLK_s, true, false, 4, 11, 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(keys.key(s.key, s.down), s.taken);
        apply_queued_midi(patch);
        const KEYBOARD& k = *patch.keyboards[0];
        EXPECT_EQ(k.octave, s.octave);
        EXPECT_EQ(k.note, s.note);
        EXPECT_EQ(k.gate, s.gate);
    }
}

TEST(NoteKeys, TheOctaveStaysWithinTheKeyboardsRange)
{
    NOTE_KEYS keys;
    keys.on = true;
    for (int i = 0; i < 10; i++)
        keys.key(SDLK_MINUS, true);
    EXPECT_EQ(keys.octave, NOTE_KEYS::kLowestOctave);
    for (int i = 0; i < 10; i++)
        keys.key(SDLK_KP_PLUS, true);
    EXPECT_EQ(keys.octave, NOTE_KEYS::kHighestOctave);
}

// A renderer that has stopped taking them: the queue fills, refuses without overwriting, and drains in order.
TEST(NoteKeys, TheLiveQueueRefusesWhenFullAndKeepsTheOrder)
{
    GENERATOR patch;
    patch.keyboards.push_back(new KEYBOARD);
    apply_queued_midi(patch);  // what other tests of the program left
    int queued = 0;
    while (queue_live_midi(0x90, static_cast<unsigned char>(20 + queued % 80), 100))
        queued++;
    EXPECT_EQ(queued, 64);
    apply_queued_midi(patch);
    // With 64 messages the % 80 does not wrap: the last note is 20 + 63 = 83, and 83 - 11 = 72 is
    // octave 6, note 0.
    const int last = 20 + (queued - 1) % 80 - 11;
    EXPECT_EQ(patch.keyboards[0]->octave * 12 + patch.keyboards[0]->note, last);
    // The release has to name the note still sounding, 83, to close the gate.
    EXPECT_TRUE(queue_live_midi(0x80, static_cast<unsigned char>(last + 11), 0));
    apply_queued_midi(patch);
    EXPECT_EQ(patch.keyboards[0]->gate, 0);
}
