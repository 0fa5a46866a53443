#include "host/midi_learn.h"

#include <algorithm>

#include "host/midi_control.h"

MIDI_LEARN::MIDI_LEARN(GENERATOR& patch, const std::string& patch_path, std::vector<std::string>* messages)
    : patch_(patch), path_(patch_path), bindings_(read_midi_bindings(patch_path, messages))
{
    std::vector<MIDI_CONTROL> controls = bind_controls(patch_, bindings_, path_ + ".midi", messages);
    publish_live_controls(std::move(controls));
}

void MIDI_LEARN::click(const std::string& module, const std::string& knob)
{
    const auto bound = std::find_if(bindings_.begin(), bindings_.end(), [&](const MIDI_BINDING& b) {
        return b.module == module && b.knob == knob;
    });
    if (bound != bindings_.end()) {
        bindings_.erase(bound);
        awaited_.controller = -1;
        publish();
        return;
    }
    awaited_ = {0, module, knob};
    moves_at_click_ = last_live_controller() >> 8;
}

bool MIDI_LEARN::poll()
{
    const unsigned long long moved = last_live_controller();
    if (awaited_.controller < 0 || moved >> 8 == moves_at_click_)
        return false;
    awaited_.controller = static_cast<int>(moved & 0xFF);
    bindings_.push_back(awaited_);
    awaited_.controller = -1;
    publish();
    return true;
}

int MIDI_LEARN::controller_of(const std::string& module, const std::string& knob) const
{
    for (const MIDI_BINDING& b : bindings_)
        if (b.module == module && b.knob == knob)
            return b.controller;
    return -1;
}

void MIDI_LEARN::publish()
{
    std::vector<std::string> ignored; // the bindings were checked as they were made
    publish_live_controls(bind_controls(patch_, bindings_, path_ + ".midi", &ignored));
}
