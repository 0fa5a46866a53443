// Audio host: the seam between the sound library layer and the places sound can go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What a sink that calls for sound from its own server's thread (JACK) asks a playing stream for.
class StreamSource {
public:
    virtual ~StreamSource() = default;
    // Fills frame_count interleaved 16-bit stereo frames, at most max_frames() at a time.
    virtual void fill(std::int16_t* frames, int frame_count) = 0;
    virtual int max_frames() const = 0;
    // A MIDI message that applies before the next frame filled.
    virtual void midi(const unsigned char* bytes, std::size_t size) = 0;
};

// Where filled buffers go. write() may block while a device is full.
class SoundSink {
public:
    virtual ~SoundSink() = default;
    virtual bool write(const std::int16_t* frames, int frame_count) = 0;
    // True when write() returns at once, so the mixing thread must keep real time itself.
    virtual bool needs_clock() const { return false; }
    // True for a sink whose server keeps time and calls the stream itself (JACK): no mixing thread is started.
    virtual bool calls_stream() const { return false; }
    // Such a sink calls one source at a time; null detaches it, and once that returns it is never called again.
    virtual void attach(StreamSource* source) { (void)source; }
};

// One output number of the set-up menu, with its drivers.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    virtual std::vector<std::string> drivers() = 0;
    // Returns null and sets *error (a SoundError) when the driver cannot be opened.
    virtual std::unique_ptr<SoundSink> open(int driver, int rate, int* error) = 0;
};

// The output behind an output number, or null for numbers this machine does not offer.
SoundOutput* find_sound_output(int number);

// The outputs find_sound_output hands out, one source each.
SoundOutput& alsa_output();
SoundOutput& oss_output();
SoundOutput& pulse_output();
SoundOutput& jack_output();
