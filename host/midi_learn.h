// Audio host: MIDI learn, the running patch's bindings changed by clicks on controls and controller moves.
#pragma once

#include <string>
#include <vector>

#include "host/midi_bindings.h"

class GENERATOR;

// Not on the audio thread: every change publishes the bindings whole to the live MIDI input.
class MIDI_LEARN {
public:
    // Starts from the bindings of the file beside the patch, published; the file's messages in *messages.
    MIDI_LEARN(GENERATOR& patch, const std::string& patch_path, std::vector<std::string>* messages);
    // A click on a control: unbinds it when a controller drives it, else the next controller moved binds it.
    void click(const std::string& module, const std::string& knob);
    // Binds the awaited control to a controller moved since the click; true when the bindings changed.
    bool poll();
    // The controller that drives the control, or -1.
    int controller_of(const std::string& module, const std::string& knob) const;
    const std::vector<MIDI_BINDING>& bindings() const { return bindings_; }

private:
    void publish();

    GENERATOR& patch_;
    std::string path_;
    std::vector<MIDI_BINDING> bindings_;
    MIDI_BINDING awaited_{-1, "", ""};
    unsigned long long moves_at_click_ = 0;
};
