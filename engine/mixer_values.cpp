// The steps of the mixer, constants, variables, probes, operations and patch ends; their
// kernels are in engine/plan/mixer_values_kernels.cpp and engine/plan/value_kernels.cpp.
#include "engine/mixer_values.h"

#include "engine/shared_field.h"

namespace {

float read_or_zero(const INPUT& input) { return input.source ? *input.source : 0.0f; }

} // namespace

MIXER::MIXER()
{
    for (float& v : volume)
        v = 1.0f;
}

int MIXER::ajoute_en_entree(OUTPUT* source, int index)
{
    if (index == -1)
        index = channel_count;
    // A full mixer or an index out of range changes nothing, and the result is 1 all the same.
    if (index < 0 || index >= kMixerChannels)
        return 1;
    channel[index] = INPUT(source);
    channel_count++;
    return 1;
}

int MIXER::evolue()
{
    if (load_shared(power) == 0 || channel_count == 0) {
        value = 0.0f;
        return 1;
    }
    // The live channels are counted first because each term divides by n: three at 0.6 with volume
    // 1 give 0.6 / 3 * 1.5 = 0.3 each, 0.9 in all, while a lone one stays 0.6.
    int n = 0;
    for (int i = 0; i < channel_count; i++)
        if (live(i))
            n++;
    float sum = 0.0f;
    for (int i = 0; i < channel_count; i++)
        if (live(i))
            sum += term(*channel[i].source, n, load_shared(volume[i]));
    value = sum;
    return 1;
}

MIXER_HELD MIXER::hold() const
{
    MIXER_HELD h;
    h.n = 0;
    // With n at 0, sum_held gives 0, as evolue does when the power is off.
    if (load_shared(power) == 0)
        return h;
    for (int i = 0; i < channel_count; i++)
        if (live(i)) {
            // Words are kept as pointers, so sum_held reads their current values at each call,
            // while the volumes stay as they were read here.
            h.words[h.n] = channel[i].source;
            h.volumes[h.n++] = load_shared(volume[i]);
        }
    return h;
}

CONSTANTE::CONSTANTE(float v) : constant(v) { evolue(); }

int CONSTANTE::evolue()
{
    value = load_shared(constant);
    return 1;
}

VARIABLE::VARIABLE(float v) : held(v) { evolue(); }

VARIABLE::~VARIABLE() { delete assign; }

int VARIABLE::evolue()
{
    // The held value is shown by the editor's panel.
    if (is_connected(assign) && *assign->source == 1.0f && INPUT::source)
        store_shared(held, *INPUT::source);
    // Unless assign reads exactly 1, the last stored value goes on, so the variable acts as a
    // sample and hold.
    value = held;
    return 1;
}

VALEUR::VALEUR() { evolue(); }

int VALEUR::evolue()
{
    // The editor's panel shows both.
    store_shared(value, read_or_zero(*this));
    store_shared(shown, value);
    return 1;
}

OPERATION::OPERATION() { OPERATION::evolue(); }

OPERATION::~OPERATION()
{
    delete in2;
    delete in1;
    delete in_if;
}

int OPERATION::evolue()
{
    value = 0.0f;
    return 1;
}

int BASIC_OPERATION::evolue()
{
    if (!is_connected(in2) || !is_connected(in1)) {
        value = 0.0f;
        return 1;
    }
    const float a = *in2->source;
    const float b = *in1->source;
    // Unlinked, c is 0 and row 17 gives b.
    const float c = is_connected(in_if) ? *in_if->source : 0.0f;
    // The current output goes in as previous, so a type outside the table holds it.
    value = operate(load_shared(type), a, b, c, value);
    return 1;
}

SOUND_OUTPUT::SOUND_OUTPUT() { evolue(); }

SOUND_OUTPUT::~SOUND_OUTPUT() { delete in; }

int SOUND_OUTPUT::evolue()
{
    value = is_connected(in) ? *in->source : 0.0f;
    return 1;
}

int SOUND_INPUT::evolue()
{
    value = read_or_zero(*this);
    return 1;
}
