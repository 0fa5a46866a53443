// Audio host: MIDI learn, a right click naming a knob and the next controller moved binding it.
#pragma once

#include <string>
#include <vector>

#include "host/midi_bindings.h"

// What a right click, a controller or Escape did to the bindings or to the wait.
enum class LEARNED { nothing, waiting, bound, unbound, cancelled };

class MIDI_LEARN {
public:
    explicit MIDI_LEARN(std::vector<MIDI_BINDING> bindings = {}) : bindings_(std::move(bindings)) {}

    // A right click on a knob (its module and key), or elsewhere (an empty module). A bound knob is unbound;
    // another knob waits for a controller; while waiting, a right click on the same knob or elsewhere cancels
    // and one on another knob waits for that one instead.
    LEARNED right_click(const std::string& module, const std::string& knob);
    // Escape cancels the wait; nothing otherwise.
    LEARNED escape();
    // A controller moved: while waiting, it now drives the knob waited for.
    LEARNED controller(int number);

    bool waiting() const { return !waited_.module.empty(); }
    // The knob waited for, or the binding last made or undone.
    const MIDI_BINDING& last() const { return waited_.module.empty() ? last_ : waited_; }
    const std::vector<MIDI_BINDING>& bindings() const { return bindings_; }
    // The controller driving the knob, or -1.
    int controller_of(const std::string& module, const std::string& knob) const;

private:
    std::vector<MIDI_BINDING> bindings_;
    MIDI_BINDING waited_{};
    MIDI_BINDING last_{};
};
