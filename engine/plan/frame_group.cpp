#include "engine/plan/frame_group.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/shared_field.h"
#include "engine/vco_waves.h"

namespace {

bool same(float a, float b)
{
    std::uint32_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

bool same(int a, int b) { return a == b; }

// Sets now the words of the feeds that hold one value over the block, puts them after the
// others and returns how many vary. Reorders in place: nothing is allocated.
template <class T>
size_t set_holding(std::vector<FRAME_GROUP::FEED<T>>& feeds, int count)
{
    const auto varies = [count](const FRAME_GROUP::FEED<T>& f) {
        return f.shared || std::any_of(f.frames + 1, f.frames + count, [&f](T v) { return !same(v, f.frames[0]); });
    };
    const auto holding = std::partition(feeds.begin(), feeds.end(), varies);
    for (auto f = holding; f != feeds.end(); ++f)
        store_shared(*f->word, f->frames[0]);
    return static_cast<size_t>(holding - feeds.begin());
}

// Two members that read one word may read it at different frames: it is set before each step.
template <class T>
void share_words(std::vector<FRAME_GROUP::FEED<T>>& added, std::vector<FRAME_GROUP::FEED<T>>& earlier)
{
    for (FRAME_GROUP::FEED<T>& f : added)
        for (FRAME_GROUP::FEED<T>& g : earlier)
            if (g.word == f.word)
                f.shared = g.shared = true;
}

} // namespace

void FRAME_GROUP::add(MEMBER member)
{
    member.how = member.free_oscillator ? MEMBER::STEP::free_oscillator
                 : member.oscillator    ? MEMBER::STEP::oscillator
                 : member.mixer         ? MEMBER::STEP::mixer
                 : member.phaser        ? MEMBER::STEP::phaser
                                        : MEMBER::STEP::own;
    if (member.phaser)
        member.delays.resize(kBlockFrames);
    for (MEMBER& m : members) {
        share_words(member.value_feeds, m.value_feeds);
        share_words(member.int_feeds, m.int_feeds);
    }
    members.push_back(std::move(member));
    signalling.clear();
    for (const MEMBER& m : members)
        if (m.gate || m.pulse)
            signalling.push_back(&m);
}

void FRAME_GROUP::run(int count)
{
    if (count <= 0)
        return;
    for (MEMBER& m : members) {
        if (m.free_oscillator)
            m.held = m.free_oscillator->hold();
        if (m.oscillator)
            m.oscillating = m.oscillator->hold_with(m.oscillator->sources());
        if (m.mixer)
            m.mixed = m.mixer->hold();
        if (m.phaser) {
            const bool sweeps = m.phaser->INPUT::source && load_shared(m.phaser->bypass) == 0;
            m.how = sweeps ? MEMBER::STEP::phaser : MEMBER::STEP::own;
            if (sweeps)
                m.phaser->sweep_ahead(m.delays.data(), count);
        }
        m.varying_values = set_holding(m.value_feeds, count);
        m.varying_ints = set_holding(m.int_feeds, count);
        m.varies = m.varying_values + m.varying_ints > 0;
    }
    step_frames(count);
}

// The words that member m reads of modules outside the group, as they are at frame t.
void FRAME_GROUP::feed(const MEMBER& m, int t)
{
    for (size_t f = 0; f < m.varying_values; f++)
        store_shared(*m.value_feeds[f].word, m.value_feeds[f].frames[t]);
    for (size_t f = 0; f < m.varying_ints; f++)
        store_shared(*m.int_feeds[f].word, m.int_feeds[f].frames[t]);
}

// The block in one call: a call per frame saved and restored its registers at every frame.
void FRAME_GROUP::step_frames(int count)
{
    for (int t = 0; t < count; t++) {
        for (const MEMBER& m : members) {
            if (m.varies)
                feed(m, t);
            switch (m.how) {
            case MEMBER::STEP::free_oscillator:
                m.module->value = m.free_oscillator->step_held(m.held);
                break;
            case MEMBER::STEP::oscillator:
                m.module->value = m.oscillator->step_block(m.oscillating, 0);
                break;
            case MEMBER::STEP::mixer:
                m.module->value = MIXER::sum_held(m.mixed);
                break;
            case MEMBER::STEP::phaser:
                m.module->value = m.phaser->step_swept(m.delays[t]);
                break;
            case MEMBER::STEP::own:
                m.step(m.module);
                break;
            }
            // Only a module's own step writes its word. A sub-patch's modules keep no frames.
            if (m.out)
                m.out[t] = m.module->value;
        }
        // Taken once the frame is over: a sample player may have closed a gate since.
        for (const MEMBER* m : signalling) {
            if (m->gate)
                m->gate_out[t] = *m->gate;
            if (m->pulse)
                m->pulse_out[t] = *m->pulse;
        }
    }
}
