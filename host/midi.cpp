#include "host/midi.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>


namespace {

constexpr int kRate = 44100;
constexpr long long kDefaultTempo = 500000; // microseconds per quarter note: 120 beats a minute
constexpr long long kMicroseconds = 1000000;

enum : unsigned char {
    kSysEx = 0xF0,
    kSysExMore = 0xF7,
    kMeta = 0xFF,
    kMetaTempo = 0x51,
    kMetaEndOfTrack = 0x2F,
};

// Data bytes that follow a channel status.
int data_bytes(unsigned char status)
{
    const unsigned char kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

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
                if (length > end_ - at_)
                    return fail(error, "is truncated");
                const unsigned char* data = at_;
                at_ += length;
                if (type == kMetaEndOfTrack)
                    return true;
                if (type == kMetaTempo) {
                    const long long micros = length == 3 ? data[0] << 16 | data[1] << 8 | data[2] : 0;
                    if (micros == 0)
                        return fail(error, "has a tempo change that is not a positive 3-byte value");
                    tempi->push_back({tick, micros});
                }
                continue;
            }
            if (status == kSysEx || status == kSysExMore) {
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
                --at_; // running status: this byte is the first data byte
                status = running;
            } else if (status >= 0xF0) {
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
            if (kind == kMidiNoteOn || kind == kMidiNoteOff || kind == kMidiPitchBend || kind == kMidiControl)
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
        std::stable_sort(tempi.begin(), tempi.end(), [](const Tempo& a, const Tempo& b) { return a.tick < b.tick; });
        segments_.push_back({0, kDefaultTempo, 0});
        for (const Tempo& t : tempi) // of several changes at one tick the last holds
            segments_.push_back({t.tick, t.micros_per_quarter, scaled_at(t.tick)});
    }

    long long frame(long long tick) const
    {
        const unsigned __int128 per_frame = static_cast<unsigned __int128>(division_) * kMicroseconds;
        return static_cast<long long>((2 * scaled_at(tick) * kRate + per_frame) / (2 * per_frame));
    }

private:
    // Microseconds times the division from the start to `tick`.
    unsigned __int128 scaled_at(long long tick) const
    {
        const auto after = std::upper_bound(segments_.begin(), segments_.end(), tick,
                                            [](long long t, const Segment& s) { return t < s.tick; });
        const Segment& s = *(after - 1);
        return s.scaled + static_cast<unsigned __int128>(tick - s.tick) * static_cast<unsigned long long>(s.tempo);
    }

    struct Segment {
        long long tick;
        long long tempo;
        unsigned __int128 scaled; // at `tick`
    };
    std::vector<Segment> segments_;
    long long division_;
};

} // namespace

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

    std::stable_sort(notes.begin(), notes.end(), [](const TimedEvent& a, const TimedEvent& b) { return a.tick < b.tick; });
    const TempoMap map(std::move(tempi), static_cast<long long>(division));
    tune->events.clear();
    for (TimedEvent& n : notes) {
        n.event.frame = map.frame(n.tick);
        tune->events.push_back(n.event);
    }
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
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return parse_midi(bytes, tune, error);
}
