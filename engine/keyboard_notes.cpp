#include "engine/keyboard_notes.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>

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

// The keyboards in patch file order: the reader puts each new module first in its list.
template <class F>
void each_keyboard(GENERATOR& patch, F f)
{
    for (auto k = patch.keyboards.rbegin(); k != patch.keyboards.rend(); ++k)
        f(**k);
    for (auto sub = patch.generators.rbegin(); sub != patch.generators.rend(); ++sub)
        each_keyboard(**sub, f);
}

// The keyboards that are voices, with their numbers.
template <class F>
void each_voice(GENERATOR& patch, F f)
{
    int number = 0;
    each_keyboard(patch, [&](KEYBOARD& key) {
        if (number < MIDI_VOICE::kMostVoices)
            f(key, number++);
    });
}

// Whether voice v takes a note before voice `than` (-1: none yet): a free one before a busy one, of two busy the
// one whose note started first, else the first in file order.
bool takes_before(const MIDI_VOICE& voice, int v, int than)
{
    if (than < 0)
        return true;
    const bool free = voice.held[v] < 0;
    if (free != (voice.held[than] < 0))
        return free;
    return !free && voice.started[v] < voice.started[than];
}

} // namespace

MIDI_VOICE::MIDI_VOICE()
{
    std::fill(std::begin(held), std::end(held), -1);
}

void apply_note_on(GENERATOR& patch, MIDI_VOICE& voice, int midi_note)
{
    const int k = midi_note - kFirstTableNote;
    if (k < 0 || k >= kNoteCount)
        return;
    int chosen = -1;
    KEYBOARD* key = nullptr;
    each_voice(patch, [&](KEYBOARD& candidate, int v) {
        if (takes_before(voice, v, chosen)) {
            chosen = v;
            key = &candidate;
        }
    });
    if (!key)
        return;
    voice.held[chosen] = midi_note;
    voice.started[chosen] = ++voice.notes_played;
    // The editor reads these from its own thread.
    store_shared(key->octave, k / kNotesPerOctave);
    store_shared(key->note, k % kNotesPerOctave);
    key->TRIG();
    key->pending = 1;
}

void apply_note_off(GENERATOR& patch, MIDI_VOICE& voice, int midi_note)
{
    int chosen = -1;
    KEYBOARD* key = nullptr;
    each_voice(patch, [&](KEYBOARD& candidate, int v) {
        if (midi_note < 0 && voice.held[v] >= 0) {
            voice.held[v] = -1;
            candidate.UNTRIG();
        } else if (midi_note >= 0 && voice.held[v] == midi_note &&
                   (chosen < 0 || voice.started[v] < voice.started[chosen])) {
            chosen = v;
            key = &candidate;
        }
    });
    if (!key)
        return;
    voice.held[chosen] = -1;
    key->UNTRIG();
}

void apply_pitch_bend(GENERATOR& patch, int position)
{
    constexpr int kRest = 8192;
    const float ratio =
        std::exp2(static_cast<float>(kBendSemitones) * static_cast<float>(position - kRest) / (kRest * 12.0f));
    each_keyboard(patch, [ratio](KEYBOARD& key) { store_shared(key.bend, ratio); });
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
    else if (kind == kMidiPitchBend)
        apply_pitch_bend(patch, bytes[2] << 7 | bytes[1]);
    else if (kind == kMidiControl && (bytes[1] == kAllNotesOff || bytes[1] == kAllSoundOff))
        apply_note_off(patch, voice, -1); // a keyboard's panic: whatever is held is let go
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

std::atomic<bool> live_voice_reset{false};

} // namespace

void apply_live_midi(GENERATOR& patch, const unsigned char* bytes, std::size_t size)
{
    // The notes held before a reload name voices by their places, which the reload may have given to new keyboards.
    if (live_voice_reset.exchange(false, std::memory_order_acquire)) {
        apply_note_off(patch, live_voice, -1);
        live_voice = MIDI_VOICE();
    }
    apply_midi_message(patch, live_voice, bytes, size);
}

void request_live_voice_reset() { live_voice_reset.store(true, std::memory_order_release); }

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
