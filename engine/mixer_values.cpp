#include "engine/mixer_values.h"

#include <cstdint>

#include "engine/numeric.h"

namespace {

float read_or_zero(const INPUT& input) { return input.source ? *input.source : 0.0f; }

float as_float(std::int32_t v) { return static_cast<float>(v); }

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
    if (index < 0 || index >= kMixerChannels)
        return 1;
    channel[index] = INPUT(source);
    channel_count++;
    return 1;
}

int MIXER::evolue()
{
    if (power == 0 || channel_count == 0) {
        value = 0.0f;
        return 1;
    }
    int n = 0;
    for (int i = 0; i < channel_count; i++)
        if (channel[i].source && mute[i] != 1.0f)
            n++;
    float sum = 0.0f;
    for (int i = 0; i < channel_count; i++) {
        if (!channel[i].source || mute[i] == 1.0f)
            continue;
        const float x = *channel[i].source;
        // The order of operations is kept: x / n first, then the boost, then the volume.
        if (n > 1)
            sum += x / n * 1.5f * volume[i];
        else
            sum += x / n * volume[i];
    }
    value = sum;
    return 1;
}

CONSTANTE::CONSTANTE(float v) : constant(v) { evolue(); }

int CONSTANTE::evolue()
{
    value = constant;
    return 1;
}

VARIABLE::VARIABLE(float v) : held(v) { evolue(); }

VARIABLE::~VARIABLE() { delete assign; }

int VARIABLE::evolue()
{
    if (is_connected(assign) && *assign->source == 1.0f && INPUT::source)
        held = *INPUT::source;
    value = held;
    return 1;
}

VALEUR::VALEUR() { evolue(); }

int VALEUR::evolue()
{
    value = read_or_zero(*this);
    shown = value;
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
    const float c = is_connected(in_if) ? *in_if->source : 0.0f;
    const std::int32_t ia = trunc_i32(a);
    const std::int32_t ib = trunc_i32(b);
    switch (type) {
    case 1: value = a + b; break;
    case 2: value = a - b; break;
    case 3: value = a / b; break;
    case 4: value = a * b; break;
    case 5: value = as_float(ia & ib); break;
    // Rows 6, 8 and 10 are not the bitwise functions their names suggest; stored patches rely on them.
    case 6: value = b == 0.0f ? as_float(ia & 1) : 0.0f; break;
    case 7: value = as_float(ia | ib); break;
    case 8: value = b == 0.0f ? as_float(ia | 1) : as_float(ia); break;
    case 9: value = a == 0.0f ? 1.0f : 0.0f; break;
    case 10: value = (ia != 0 || ib != 0) ? 1.0f : 0.0f; break;
    case 11: value = a == b ? 1.0f : 0.0f; break;
    case 12: value = a != b ? 1.0f : 0.0f; break;
    case 13: value = a > b ? 1.0f : 0.0f; break;
    case 14: value = a < b ? 1.0f : 0.0f; break;
    case 15: value = a >= b ? 1.0f : 0.0f; break;
    case 16: value = a <= b ? 1.0f : 0.0f; break;
    case 17: value = c != 0.0f ? a : b; break;
    default: break;
    }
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

int SFX_DELAY::evolue()
{
    value = read_or_zero(*this);
    return 1;
}
