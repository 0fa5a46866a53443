/*
 * Plays MIDI channel messages on a patch's keyboards, and turns a standard MIDI file into a list
 * of such messages stamped with frames. Parsing goes in two stages: the tracks are read in ticks
 * first, and only then are ticks turned into frames, because a tempo change in one track moves the
 * events of the others too. When a message is applied, a note finds its keyboard through a record
 * of which voice holds which note, and that record is the caller's. Live messages take the same
 * path with one record kept here, either applied directly or handed over through a small queue
 * between two threads.
 */
#include "host/midi.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/generator.h"
#include "engine/note_table.h"
#include "engine/sequencer.h"
#include "engine/shared_field.h"
#include "host/midi_control.h"

namespace {

// NOTE2FREQ's entry 0 is MIDI note 11.
constexpr int kFirstTableNote = 11;
constexpr int kNotesPerOctave = 12;
constexpr int kRate = 44100;
constexpr long long kDefaultTempo = 500000; // microseconds per quarter note: 120 beats a minute
constexpr long long kMicroseconds = 1000000;

// Three kinds of number share this list: status bytes (a channel status carries its channel in the
// low four bits, so it is masked before comparing), controller numbers (120 and 123), and meta
// event types (0x51 and 0x2F). Each is compared only with a byte of its own kind.
enum : unsigned char {
    kNoteOff = 0x80,
    kNoteOn = 0x90,
    kControl = 0xB0,
    kPitchBend = 0xE0,
    kAllSoundOff = 120,
    kAllNotesOff = 123,
    kSysEx = 0xF0,
    kSysExMore = 0xF7,
    kMeta = 0xFF,
    kMetaTempo = 0x51,
    kMetaEndOfTrack = 0x2F,
};

// The keyboards in patch file order: the reader puts each new module first in its list.
template <class F>
void each_keyboard(GENERATOR& patch, F f)
{
    // A patch's own keyboards come before those of the patches nested in it. Voice numbers follow
    // from this order, so changing it changes which keyboard a recorded note belongs to.
    for (auto k = patch.keyboards.rbegin(); k != patch.keyboards.rend(); ++k)
        f(**k);
    for (auto sub = patch.generators.rbegin(); sub != patch.generators.rend(); ++sub)
        each_keyboard(**sub, f);
}

// The keyboards that are voices, with their numbers.
template <class F>
void each_voice(GENERATOR& patch, F f)
{
    // The count is captured by reference and so runs on through nested patches. Keyboards past the
    // limit are passed over for note-on and note-off alike, while pitch bend, which goes through
    // each_keyboard, still reaches them.
    int number = 0;
    each_keyboard(patch, [&](KEYBOARD& key) {
        if (number < MIDI_VOICE::kMostVoices)
            f(key, number++);
    });
}

// Data bytes that follow a channel status.
int data_bytes(unsigned char status)
{
    const unsigned char kind = status & 0xF0;
    // Program change (0xC0) and channel pressure (0xD0) carry one data byte, the other channel
    // messages two.
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

// An event still in ticks: its frame stays 0 until the tempo changes of all tracks are known.
struct TimedEvent {
    long long tick;
    MIDI_EVENT event;
};

struct Tempo {
    long long tick;
    long long micros_per_quarter;
};

// Reads one track's bytes; every error names the track, counted from 1.
class TrackReader {
public:
    TrackReader(const unsigned char* begin, const unsigned char* end, int number)
        : at_(begin), end_(end), number_(number)
    {
    }

    // Appends to lists shared by all tracks and raises *last_tick to the latest tick seen, so one
    // call per track merges them. Ticks are sums of deltas, hence never fall within a track.
    bool read(std::vector<TimedEvent>* notes, std::vector<Tempo>* tempi, long long* last_tick, std::string* error)
    {
        long long tick = 0;
        unsigned char running = 0;
        while (at_ < end_) {
            long long delta = 0;
            if (!quantity(&delta))
                return fail_quantity(error);
            tick += delta;
            *last_tick = std::max(*last_tick, tick);
            unsigned char status = 0;
            if (!byte(&status))
                return fail(error, "is truncated");
            if (status == kMeta) {
                running = 0;
                unsigned char type = 0;
                long long length = 0;
                if (!byte(&type) || !quantity(&length))
                    return fail_quantity(error);
                // Compared as a remaining length, before at_ moves, so the pointer never leaves
                // the track.
                if (length > end_ - at_)
                    return fail(error, "is truncated");
                const unsigned char* data = at_;
                // Stepping over the data first lets the types that are not handled below be
                // skipped whole.
                at_ += length;
                if (type == kMetaEndOfTrack)
                    return true;
                if (type == kMetaTempo) {
                    // Three bytes, high first: 07 A1 20 is 500000 microseconds, 120 beats a
                    // minute. A wrong length gives 0 and fails with the same message as a zero
                    // tempo, before any data byte is read.
                    const long long micros = length == 3 ? data[0] << 16 | data[1] << 8 | data[2] : 0;
                    if (micros == 0)
                        return fail(error, "has a tempo change that is not a positive 3-byte value");
                    tempi->push_back({tick, micros});
                }
                continue;
            }
            if (status == kSysEx || status == kSysExMore) {
                // System exclusive and meta events cancel running status: the next event must
                // bring its own status byte.
                running = 0;
                long long length = 0;
                if (!quantity(&length))
                    return fail_quantity(error);
                if (length > end_ - at_)
                    return fail(error, "is truncated");
                at_ += length;
                continue;
            }
            if (status < 0x80) {
                if (running == 0)
                    return fail(error, "has a data byte where a status byte is due");
                // After 90 3C 40, a delta and then 3E 40 is another note-on: 3E is below 0x80, so
                // it is put back to be read as data under the status 90.
                --at_; // running status: this byte is the first data byte
                status = running;
            } else if (status >= 0xF0) {
                // F0, F7 and FF were handled above, so what arrives here is one of the remaining
                // system statuses.
                return fail(error, "has a system message, which a MIDI file cannot hold");
            }
            running = status;
            MIDI_EVENT event{0, {status, 0, 0}};
            for (int i = 0; i < data_bytes(status); i++) {
                if (!byte(&event.bytes[1 + i]))
                    return fail(error, "is truncated");
                if (event.bytes[1 + i] >= 0x80)
                    return fail(error, "has a status byte where a data byte is due");
            }
            const unsigned char kind = status & 0xF0;
            // Other kinds are decoded too, to keep the reader in step and the running status
            // right, but are not kept.
            if (kind == kNoteOn || kind == kNoteOff || kind == kPitchBend || kind == kControl)
                notes->push_back({tick, event});
        }
        return true; // a track may end without its end-of-track event
    }

private:
    bool byte(unsigned char* b)
    {
        if (at_ >= end_)
            return false;
        *b = *at_++;
        return true;
    }

    // A variable-length quantity: at most four bytes, seven bits each.
    bool quantity(long long* value)
    {
        *value = 0;
        // The high bit says that another byte follows: 81 48 gives 1 * 128 + 72 = 200. A fourth
        // byte with that bit set is refused, so a value stays below 2^28.
        for (int i = 0; i < 4; i++) {
            unsigned char b = 0;
            if (!byte(&b))
                return false;
            *value = *value << 7 | (b & 0x7F);
            if (b < 0x80)
                return true;
        }
        overlong_ = true;
        return false;
    }

    bool fail_quantity(std::string* error) const
    {
        // Tells the two ways quantity() fails apart; a plain byte() that ran out also reads as
        // truncated, since the flag is set by an overlong number alone.
        return fail(error, overlong_ ? "has a number longer than four bytes" : "is truncated");
    }

    bool fail(std::string* error, const char* what) const
    {
        *error = "track " + std::to_string(number_) + " " + what;
        return false;
    }

    const unsigned char* at_;
    const unsigned char* end_;
    int number_;
    bool overlong_ = false;
};

unsigned long read_be(const unsigned char* p, int bytes)
{
    unsigned long v = 0;
    for (int i = 0; i < bytes; i++)
        v = v << 8 | p[i];
    return v;
}

// Turns ticks into frames through the tempo map, exactly: the frame nearest to the event's time.
class TempoMap {
public:
    TempoMap(std::vector<Tempo> tempi, long long division) : division_(division)
    {
        // Each track added its changes in its own order. The segments must be built by rising
        // tick, because each start is computed from the segments before it, and the stable sort
        // keeps changes at one tick in reading order.
        std::stable_sort(tempi.begin(), tempi.end(), [](const Tempo& a, const Tempo& b) { return a.tick < b.tick; });
        // This segment at tick 0 gives the tempo until the first change, and guarantees that a
        // lookup finds a segment at or before its tick.
        segments_.push_back({0, kDefaultTempo, 0});
        for (const Tempo& t : tempi) // of several changes at one tick the last holds
            segments_.push_back({t.tick, t.micros_per_quarter, scaled_at(t.tick)});
    }

    long long frame(long long tick) const
    {
        const unsigned __int128 per_frame = static_cast<unsigned __int128>(division_) * kMicroseconds;
        // Adding half a divisor rounds to nearest. With division 480 and the default tempo, tick
        // 480 has scaled 240000000 and per_frame is 480000000, which gives frame 22050, half a
        // second. The products can outgrow 64 bits, hence the 128-bit type.
        return static_cast<long long>((2 * scaled_at(tick) * kRate + per_frame) / (2 * per_frame));
    }

private:
    // Microseconds times the division from the start to `tick`.
    unsigned __int128 scaled_at(long long tick) const
    {
        // The first segment that starts after the tick; the one before it applies. Among segments
        // with equal ticks that is the last one.
        const auto after = std::upper_bound(segments_.begin(), segments_.end(), tick,
                                            [](long long t, const Segment& s) { return t < s.tick; });
        const Segment& s = *(after - 1);
        return s.scaled + static_cast<unsigned __int128>(tick - s.tick) * static_cast<unsigned long long>(s.tempo);
    }

    struct Segment {
        long long tick;
        long long tempo;
        // Kept multiplied by the division, so no rounding builds up from one tempo change to the
        // next.
        unsigned __int128 scaled; // at `tick`
    };
    std::vector<Segment> segments_;
    long long division_;
};

} // namespace

namespace {

// Whether voice v takes a note before voice `than` (-1: none yet): a free one before a busy one, of two busy the
// one whose note started first, else the first in file order.
bool takes_before(const MIDI_VOICE& voice, int v, int than)
{
    if (than < 0)
        return true;
    const bool free = voice.held[v] < 0;
    if (free != (voice.held[than] < 0))
        return free;
    // Two free voices give false, which leaves the one met first, in file order, chosen.
    return !free && voice.started[v] < voice.started[than];
}

} // namespace

MIDI_VOICE::MIDI_VOICE()
{
    // A negative entry marks a free voice; 0 would not do, as it is a MIDI note number.
    std::fill(std::begin(held), std::end(held), -1);
}

void apply_note_on(GENERATOR& patch, MIDI_VOICE& voice, int midi_note)
{
    // Note 60 gives k = 49, stored below as octave 4 and note 1. Notes outside the table are
    // ignored before any voice is taken.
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
    // Taking over a busy voice overwrites its note, so the later note-off for the old note finds
    // no holder and leaves the new one sounding.
    voice.held[chosen] = midi_note;
    voice.started[chosen] = ++voice.notes_played;
    // The editor reads these from its own thread.
    store_shared(key->octave, k / kNotesPerOctave);
    store_shared(key->note, k % kNotesPerOctave);
    key->TRIG();
    key->pending = 1;
}

// Releases one voice holding the note, the one started first when several hold it, so repeated
// note-ons need as many note-offs. A negative note releases all held voices inside the loop; no
// key is chosen then, and the function returns at the check below it.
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
    // The rest position 8192 gives a ratio of 1, 0 bends down by the full kBendSemitones, and
    // 12288 bends up by half of it.
    const float ratio =
        std::exp2(static_cast<float>(kBendSemitones) * static_cast<float>(position - kRest) / (kRest * 12.0f));
    each_keyboard(patch, [ratio](KEYBOARD& key) { store_shared(key.bend, ratio); });
}

void apply_midi_message(GENERATOR& patch, MIDI_VOICE& voice, const unsigned char* bytes, std::size_t size)
{
    // Shorter messages, such as program changes, are dropped here, so the reads of bytes[1] and
    // bytes[2] below stay within the message.
    if (size < 3)
        return;
    const unsigned char kind = bytes[0] & 0xF0;
    // A note-on with velocity 0 counts as a note-off. Other velocities have no effect, and the
    // channel is ignored: all channels share the same voices.
    if (kind == kNoteOn && bytes[2] > 0)
        apply_note_on(patch, voice, bytes[1]);
    else if (kind == kNoteOn || kind == kNoteOff)
        apply_note_off(patch, voice, bytes[1]);
    else if (kind == kPitchBend)
        apply_pitch_bend(patch, bytes[2] << 7 | bytes[1]);
    else if (kind == kControl && (bytes[1] == kAllNotesOff || bytes[1] == kAllSoundOff))
        apply_note_off(patch, voice, -1); // a keyboard's panic: whatever is held is let go
}

namespace {

// Kept between calls and not atomic, so live messages must be applied by one thread at a time.
MIDI_VOICE live_voice;

// One writer and one reader: each index is stored by its own side only, after the slot it covers.
struct LiveQueue {
    // The indices run on without being wrapped to the slots. A power of two keeps w % kSlots
    // continuous when the unsigned counter overflows to 0.
    static constexpr unsigned kSlots = 64;
    unsigned char messages[kSlots][3] = {};
    std::atomic<unsigned> written{0};
    std::atomic<unsigned> read{0};
};

LiveQueue live_queue;

// Lets another thread ask for a reset without touching live_voice itself.
std::atomic<bool> live_voice_reset{false};

} // namespace

void apply_live_midi(GENERATOR& patch, const unsigned char* bytes, std::size_t size)
{
    // The notes held before a reload name voices by their places, which the reload may have given to new keyboards.
    if (live_voice_reset.exchange(false, std::memory_order_acquire)) {
        // Keys still down are released through the old record before it is replaced; afterwards
        // nothing would tell which voices they held.
        apply_note_off(patch, live_voice, -1);
        live_voice = MIDI_VOICE();
    }
    apply_midi_message(patch, live_voice, bytes, size);
    // Controllers go on to their own handler as well, including the two that release the held
    // notes.
    if (size >= 3 && (bytes[0] & 0xF0) == kControl)
        apply_live_controller(bytes[1], bytes[2]);
}

// Takes effect at the next live message, before that message is applied; until then held notes
// stay held.
void request_live_voice_reset() { live_voice_reset.store(true, std::memory_order_release); }

bool queue_live_midi(unsigned char status, unsigned char note, unsigned char velocity)
{
    LiveQueue& q = live_queue;
    const unsigned w = q.written.load(std::memory_order_relaxed);
    // Unsigned subtraction gives the messages waiting, even across an overflow: written 70 and
    // read 6 make 64, so the queue is full and the message is refused with nothing changed.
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
    // Acquire pairs with the writer's release, so the slots below w are filled. Messages queued
    // after this load wait for the next call.
    const unsigned w = q.written.load(std::memory_order_acquire);
    unsigned r = q.read.load(std::memory_order_relaxed);
    for (; r != w; r++)
        apply_live_midi(patch, q.messages[r % LiveQueue::kSlots], 3);
    // Published once the whole batch is applied: an earlier store would let the writer reuse a
    // slot still being read.
    q.read.store(r, std::memory_order_release);
}

// Fills *tune only once the whole file has been accepted; on failure it keeps what it held.
bool parse_midi(const std::vector<unsigned char>& bytes, MIDI_TUNE* tune, std::string* error)
{
    const unsigned char* data = bytes.data();
    const size_t size = bytes.size();
    if (size < 14 || std::memcmp(data, "MThd", 4) != 0) {
        *error = "not a standard MIDI file (no MThd header)";
        return false;
    }
    const unsigned long header_length = read_be(data + 4, 4);
    const unsigned long format = read_be(data + 8, 2);
    const unsigned long tracks = read_be(data + 10, 2);
    const unsigned long division = read_be(data + 12, 2);
    // The size is at least 14 here, so the subtraction cannot wrap. A header longer than 6 bytes
    // is accepted and its extra bytes are skipped.
    if (header_length < 6 || header_length > size - 8) {
        *error = "the header's length is wrong";
        return false;
    }
    if (format > 1) {
        *error = "format " + std::to_string(format) + " is not supported (only 0 and 1)";
        return false;
    }
    if (division & 0x8000 || division == 0) {
        *error = "only a division in ticks per quarter note is supported";
        return false;
    }

    std::vector<TimedEvent> notes;
    std::vector<Tempo> tempi;
    long long last_tick = 0;
    // From here `at` never exceeds `size`, which keeps the unsigned `size - at` in the checks
    // below from wrapping.
    size_t at = 8 + header_length;
    unsigned long found = 0;
    while (found < tracks) {
        if (size - at < 8) {
            *error = "the file ends after " + std::to_string(found) + " of " + std::to_string(tracks) + " tracks";
            return false;
        }
        const unsigned long length = read_be(data + at + 4, 4);
        const bool is_track = std::memcmp(data + at, "MTrk", 4) == 0;
        at += 8;
        if (length > size - at) {
            *error = "track " + std::to_string(found + 1) + "'s length runs past the end of the file";
            return false;
        }
        if (is_track) { // chunks of other kinds are skipped, as the format asks
            TrackReader reader(data + at, data + at + length, static_cast<int>(found + 1));
            if (!reader.read(&notes, &tempi, &last_tick, error))
                return false;
            found++;
        }
        at += length;
    }

    // Tracks were appended one after another, so they are merged by tick. Stability keeps messages
    // at one tick in track order, and in their own order within a track.
    std::stable_sort(notes.begin(), notes.end(), [](const TimedEvent& a, const TimedEvent& b) { return a.tick < b.tick; });
    const TempoMap map(std::move(tempi), static_cast<long long>(division));
    tune->events.clear();
    for (TimedEvent& n : notes) {
        n.event.frame = map.frame(n.tick);
        tune->events.push_back(n.event);
    }
    // Counts silent events too, so a late end-of-track lengthens the tune beyond its last note.
    tune->end_frame = map.frame(last_tick);
    return true;
}

bool read_midi_file(const std::string& path, MIDI_TUNE* tune, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read the file";
        return false;
    }
    // An empty file gives an empty vector, which parse_midi rejects as having no header.
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return parse_midi(bytes, tune, error);
}
