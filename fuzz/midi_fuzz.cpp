// libFuzzer target: any bytes as a standard MIDI file. A file read gives channel messages of the kinds a tune
// keeps, in time order, none after the tune's end.
// libFuzzer options: -max_len=4096
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "host/midi.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    MIDI_TUNE tune;
    std::string error;
    if (!parse_midi(std::vector<unsigned char>(data, data + size), &tune, &error)) {
        require(!error.empty(), "a refused file says why");
        return 0;
    }
    long long last = 0;
    for (const MIDI_EVENT& e : tune.events) {
        require(e.frame >= last, "events in time order");
        require(e.frame <= tune.end_frame, "no event after the tune's end");
        require(e.bytes[0] >= 0x80 && e.bytes[0] < 0xF0, "channel messages only");
        require(e.bytes[1] < 0x80 && e.bytes[2] < 0x80, "data bytes below 128");
        last = e.frame;
    }
    return 0;
}
