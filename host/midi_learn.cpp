/*
 * Holds a list of bindings and at most one pending knob, whose non-empty module name is itself the
 * waiting state. A right click starts, moves or cancels the wait or removes a binding; a
 * controller number ends the wait by appending the pending knob to the list.
 */
#include "host/midi_learn.h"

#include <algorithm>

namespace {

// 120 to 127 are the channel's mode messages, which the bindings file does not hold.
constexpr int kFirstModeController = 120;

} // namespace

LEARNED MIDI_LEARN::right_click(const std::string& module, const std::string& knob)
{
    if (waiting()) {
        const bool same = waited_.module == module && waited_.knob == knob;
        if (module.empty() || same)
            return escape();
        waited_ = {-1, module, knob};
        return LEARNED::waiting;
    }
    if (module.empty())
        return LEARNED::nothing;
    const auto bound = std::find_if(bindings_.begin(), bindings_.end(), [&](const MIDI_BINDING& b) {
        return b.module == module && b.knob == knob;
    });
    if (bound != bindings_.end()) {
        // Copied before the erase, which invalidates the iterator, so that last() can still name
        // the removed binding.
        last_ = *bound;
        bindings_.erase(bound);
        return LEARNED::unbound;
    }
    waited_ = {-1, module, knob};
    return LEARNED::waiting;
}

LEARNED MIDI_LEARN::escape()
{
    if (!waiting())
        return LEARNED::nothing;
    // Saved before the clearing, with controller still -1, because last() returns last_ once
    // nothing is waited for.
    last_ = waited_;
    waited_ = {};
    return LEARNED::cancelled;
}

LEARNED MIDI_LEARN::controller(int number)
{
    // While waiting, 119 binds but 120 is ignored and the wait goes on.
    if (!waiting() || number < 0 || number >= kFirstModeController)
        return LEARNED::nothing;
    waited_.controller = number;
    bindings_.push_back(waited_);
    last_ = waited_;
    waited_ = {};
    return LEARNED::bound;
}

int MIDI_LEARN::controller_of(const std::string& module, const std::string& knob) const
{
    for (const MIDI_BINDING& b : bindings_)
        if (b.module == module && b.knob == knob)
            return b.controller;
    return -1;
}
