// Audio host: MIDI learn's bindings, a patch's controllers and the knobs they drive, in NAME.zsy.midi beside it.
#pragma once

#include <string>
#include <vector>

// One line of the file: "CONTROLLER MODULE KNOB", the knob named by its key in the patch file.
struct MIDI_BINDING {
    int controller; // 0 to 119: 120 to 127 are the channel's mode messages
    std::string module;
    std::string knob;
    bool operator==(const MIDI_BINDING& o) const
    {
        return controller == o.controller && module == o.module && knob == o.knob;
    }
};

// The bindings of a file's text in line order. A malformed line, or one that binds a knob an earlier line
// binds, is left out with one message "PATH:LINE: [LINE'S TEXT] reason" in *messages.
std::vector<MIDI_BINDING> parse_midi_bindings(const std::string& text, const std::string& path,
                                              std::vector<std::string>* messages);
// The file beside a patch: PATCH.midi. No file is no bindings, and says nothing.
std::vector<MIDI_BINDING> read_midi_bindings(const std::string& patch_path, std::vector<std::string>* messages);
// The file's text for the bindings, which parse_midi_bindings reads back the same.
std::string format_midi_bindings(const std::vector<MIDI_BINDING>& bindings);
