// libFuzzer target: any bytes as a MIDI bindings file. What is read, written and read again, is the same, with
// no message; every message names its file and line.
// libFuzzer options: -max_len=2048
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "host/midi_bindings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> messages;
    const std::vector<MIDI_BINDING> bindings =
        parse_midi_bindings(std::string(reinterpret_cast<const char*>(data), size), "f.midi", &messages);
    for (const std::string& m : messages)
        require(m.rfind("f.midi:", 0) == 0, "a message names the file and line");
    std::vector<std::string> again;
    require(parse_midi_bindings(format_midi_bindings(bindings), "g", &again) == bindings && again.empty(),
            "bindings written read back the same");
    return 0;
}
