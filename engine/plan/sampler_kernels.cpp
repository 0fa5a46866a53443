// The render plan's kernels of the sample players: the step of engine/sampler.cpp over a
// block, the panel's fields read once; those that close a gate go frame by frame with its driver.
#include <algorithm>
#include <functional>

#include "engine/sampler.h"
#include "engine/sequencer.h"
#include "engine/shared_field.h"

namespace {

// Frame t of an input's frames, or null when it is unlinked.
template <class T>
const T* at(const T* frames, int t)
{
    return frames ? frames + t : nullptr;
}

SAMPLER_SETTINGS settings_of(const SAMPLER& sampler)
{
    return {load_shared(sampler.speed), load_shared(sampler.volume), load_shared(sampler.play_mode)};
}

class SAMPLER_STAGE : public BLOCK_STAGE {
public:
    SAMPLER_STAGE(SAMPLER& sampler, const BLOCK_READS& reads, float* out)
        : sampler(sampler), gates(reads.frames(sampler.INPUT_GATE::source)),
          syncs(reads.frames(sampler.INPUT_SYNC::source)), pitch(reads.frames(sampler.INPUT::source)),
          amp(reads.frames(source_of(sampler.mod_amp))), speed(reads.frames(source_of(sampler.mod_freq))), out(out)
    {
    }

    void run(int count) override
    {
        // With no gate the step does nothing.
        if (!gates) {
            std::fill_n(out, count, sampler.value);
            return;
        }
        const SAMPLER_SETTINGS settings = settings_of(sampler);
        const SAMPLE_DATA& sample = sampler.data.hold();
        for (int t = 0; t < count; t++) {
            if (gates[t] == 0) {
                sampler.position = 0.0f;
                sampler.value = 0.0f;
            } else {
                sampler.play(sample, settings, syncs && syncs[t] != 0, at(pitch, t), at(amp, t), at(speed, t));
            }
            out[t] = sampler.value;
        }
        sampler.data.let_go();
    }

private:
    SAMPLER& sampler;
    const int* gates;
    const int* syncs;
    const float* pitch;
    const float* amp;
    const float* speed;
    float* out;
};

} // namespace

std::unique_ptr<BLOCK_STAGE> SAMPLER::block_stage(const BLOCK_READS& reads, float* out)
{
    return std::make_unique<SAMPLER_STAGE>(*this, reads, out);
}

void GATED_PLAYERS::add(KEYBOARD& keyboard, const BLOCK_OUT& out)
{
    drivers.push_back({&keyboard, nullptr, nullptr, out, &keyboard.gate, {}, false});
    choose_ahead();
}

void GATED_PLAYERS::add(SEQUENCER& sequencer, const BLOCK_READS& reads, const BLOCK_OUT& out)
{
    drivers.push_back({nullptr, &sequencer, reads.frames(sequencer.INPUT_SYNC::source), out, &sequencer.gate,
                       std::vector<int>(kBlockFrames), false});
    choose_ahead();
}

// A sequencer synced by another driver waits for that driver's frames: it steps in turn.
void GATED_PLAYERS::choose_ahead()
{
    for (DRIVER& d : drivers) {
        const auto synced_by = [&d](const DRIVER& o) {
            return &o != &d && !std::less<const int*>()(d.syncs, o.out.pulse - 1) &&
                   std::less<const int*>()(d.syncs, o.out.pulse + kBlockFrames);
        };
        d.ahead = d.sequencer && !(d.syncs && std::any_of(drivers.begin(), drivers.end(), synced_by));
    }
}

void GATED_PLAYERS::add(SAMPLER& sampler, const BLOCK_READS& reads, float* out)
{
    players.push_back({&sampler, reads.frames(sampler.INPUT_SYNC::source), reads.frames(sampler.INPUT::source),
                       reads.frames(source_of(sampler.mod_amp)), reads.frames(source_of(sampler.mod_freq)), out, {},
                       nullptr});
}

void GATED_PLAYERS::run(int count)
{
    for (PLAYER& p : players) {
        p.settings = settings_of(*p.sampler);
        p.sample = &p.sampler->data.hold();
    }
    for (DRIVER& d : drivers) {
        if (!d.ahead)
            continue;
        // Its pulse never moves, and comes first: the sequencer may read its own.
        std::fill_n(d.out.pulse, count, d.sequencer->pulse);
        d.sequencer->run_block_writing(d.out.value, d.writes.data(), d.syncs, count);
    }
    for (int t = 0; t < count; t++) {
        step_drivers(t);
        step_players(t);
        // Taken once the frame is over: a player may have closed a gate since.
        for (const DRIVER& d : drivers)
            d.out.gate[t] = *d.gate;
    }
    for (PLAYER& p : players)
        p.sampler->data.let_go();
}


void GATED_PLAYERS::step_drivers(int t)
{
    for (const DRIVER& d : drivers) {
        if (d.ahead) {
            if (d.writes[t] >= 0)
                *d.gate = d.writes[t];
        } else if (d.keyboard) {
            d.keyboard->KEYBOARD::evolue();
            d.out.value[t] = d.keyboard->value;
            d.out.pulse[t] = d.keyboard->pulse;
        } else {
            d.sequencer->step_frame(d.syncs && d.syncs[t] != 0);
            d.out.value[t] = d.sequencer->value;
            d.out.pulse[t] = d.sequencer->pulse;
        }
    }
}

void GATED_PLAYERS::step_players(int t)
{
    for (const PLAYER& p : players) {
        SAMPLER& s = *p.sampler;
        int* gate = s.INPUT_GATE::source;
        // With no gate the step does nothing.
        if (!gate) {
            p.out[t] = s.value;
            continue;
        }
        if (*gate == 0) {
            s.position = 0.0f;
            s.value = 0.0f;
        } else if (s.play(*p.sample, p.settings, p.syncs && p.syncs[t] != 0, at(p.pitch, t), at(p.amp, t),
                          at(p.speed, t)) &&
                   SAMPLER::plays_once(p.settings.mode)) {
            *gate = 0; // the driver's gate: the next sample stops until it reopens
        }
        p.out[t] = s.value;
    }
}
