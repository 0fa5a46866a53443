#include "engine/keyboard_notes.h"

#include <atomic>

#include "engine/generator.h"
#include "engine/note_table.h"
#include "engine/sequencer.h"
#include "engine/shared_field.h"

namespace {

// NOTE2FREQ's entry 0 is MIDI note 11.
constexpr int kFirstTableNote = 11;
constexpr int kNotesPerOctave = 12;
// Controller numbers that let every note go.
constexpr unsigned char kAllSoundOff = 120;
constexpr unsigned char kAllNotesOff = 123;

template <class F>
void each_keyboard(GENERATOR& patch, F f)
{
    for (KEYBOARD* k : patch.keyboards)
        f(*k);
    for (GENERATOR* sub : patch.generators)
        each_keyboard(*sub, f);
}

} // namespace

void apply_note_on(GENERATOR& patch, MIDI_VOICE& voice, int midi_note)
{
    const int k = midi_note - kFirstTableNote;
    if (k < 0 || k >= kNoteCount)
        return;
    voice.held = midi_note;
    each_keyboard(patch, [k](KEYBOARD& key) {
        // The editor reads these from its own thread.
        store_shared(key.octave, k / kNotesPerOctave);
        store_shared(key.note, k % kNotesPerOctave);
        key.TRIG();
        key.pending = 1;
    });
}

void apply_note_off(GENERATOR& patch, MIDI_VOICE& voice, int midi_note)
{
    if (midi_note != voice.held || midi_note < 0)
        return;
    voice.held = -1;
    each_keyboard(patch, [](KEYBOARD& key) { key.UNTRIG(); });
}

void apply_midi_message(GENERATOR& patch, MIDI_VOICE& voice, const unsigned char* bytes, std::size_t size)
{
    if (size < 3)
        return;
    const unsigned char kind = bytes[0] & 0xF0;
    if (kind == kMidiNoteOn && bytes[2] > 0)
        apply_note_on(patch, voice, bytes[1]);
    else if (kind == kMidiNoteOn || kind == kMidiNoteOff)
        apply_note_off(patch, voice, bytes[1]);
    else if (kind == kMidiControl && (bytes[1] == kAllNotesOff || bytes[1] == kAllSoundOff))
        apply_note_off(patch, voice, voice.held); // a keyboard's panic: whatever is held is let go
}

namespace {

MIDI_VOICE live_voice;

// One writer and one reader: each index is stored by its own side only, after the slot it covers.
struct LiveQueue {
    static constexpr unsigned kSlots = 64;
    unsigned char messages[kSlots][3] = {};
    std::atomic<unsigned> written{0};
    std::atomic<unsigned> read{0};
};

LiveQueue live_queue;

} // namespace

void apply_live_midi(GENERATOR& patch, const unsigned char* bytes, std::size_t size)
{
    apply_midi_message(patch, live_voice, bytes, size);
}

bool queue_live_midi(unsigned char status, unsigned char note, unsigned char velocity)
{
    LiveQueue& q = live_queue;
    const unsigned w = q.written.load(std::memory_order_relaxed);
    if (w - q.read.load(std::memory_order_acquire) >= LiveQueue::kSlots)
        return false;
    unsigned char* slot = q.messages[w % LiveQueue::kSlots];
    slot[0] = status;
    slot[1] = note;
    slot[2] = velocity;
    q.written.store(w + 1, std::memory_order_release);
    return true;
}

void apply_queued_midi(GENERATOR& patch)
{
    LiveQueue& q = live_queue;
    const unsigned w = q.written.load(std::memory_order_acquire);
    unsigned r = q.read.load(std::memory_order_relaxed);
    for (; r != w; r++)
        apply_live_midi(patch, q.messages[r % LiveQueue::kSlots], 3);
    q.read.store(r, std::memory_order_release);
}
