/*
 * Plays small hand-built patches one frame at a time to pin down what reaches a patch's output,
 * the order modules run in, lookup by name and clearing. Modules are allocated here and put into
 * the patch's lists with add_front, so the newest is at the front; the tests delete none
 * themselves. A binding reads the producer's value at the moment the consumer runs, which is why
 * evaluation order shows in the results.
 */
#include <gtest/gtest.h>

#include "engine/generator.h"
#include "engine/mixer_values.h"
#include "engine/vco.h"

namespace {

// The caller must put the result into a patch's sound_outputs; nothing else holds it.
SOUND_OUTPUT* output_of(OUTPUT* source)
{
    auto* out = new SOUND_OUTPUT;
    bind_input(out->in, source);
    return out;
}

CONSTANTE* constant(const char* name, float v)
{
    auto* c = new CONSTANTE(v);
    snprintf(c->name, sizeof c->name, "%s", name);
    return c;
}

} // namespace

TEST(Generator, EmptyPatchOutputsZero)
{
    GENERATOR patch;
    for (int i = 0; i < 3; i++) {
        patch.evolue();
        EXPECT_EQ(patch.value, 0.0f);
    }
}

TEST(Generator, WithoutSoundOutputTheOutputIsZero)
{
    GENERATOR patch;
    add_front(patch.constantes, constant("c", 0.7f));
    patch.evolue();
    EXPECT_EQ(patch.value, 0.0f);
}

// Both outputs run, but the patch gives the value of the list's front: 0.5, not 0.25 or the sum.
TEST(Generator, SoundOutputDeclaredLastWins)
{
    GENERATOR patch;
    CONSTANTE* a = constant("a", 0.25f);
    CONSTANTE* b = constant("b", 0.5f);
    add_front(patch.constantes, a);
    add_front(patch.constantes, b);
    add_front(patch.sound_outputs, output_of(a)); // declared first
    add_front(patch.sound_outputs, output_of(b)); // declared last
    patch.evolue();
    EXPECT_EQ(patch.value, 0.5f);
}

TEST(Generator, ProducerEvaluatedLaterIsSeenOneFrameLate)
{
    // A mixer runs before sub-patches: it mixes the sub-patch's previous frame.
    GENERATOR patch;
    auto* inner = new GENERATOR;
    auto* counter = constant("step", 0.0f);
    add_front(inner->constantes, counter);
    add_front(inner->sound_outputs, output_of(counter));
    add_front(patch.generators, inner);

    auto* mixer = new MIXER;
    mixer->ajoute_en_entree(inner, -1);
    add_front(patch.mixers, mixer);
    add_front(patch.sound_outputs, output_of(mixer));

    // At frame 1 the mixer reads the 0 inner held before running, then inner becomes 1; at frame 2
    // the mixer gives that 1.
    for (int frame = 1; frame <= 3; frame++) {
        counter->constant = static_cast<float>(frame);
        patch.evolue();
        EXPECT_EQ(inner->value, frame);
        EXPECT_EQ(patch.value, frame - 1) << "frame " << frame;
    }
}

TEST(Generator, LookupsFollowTheOneModuleRule)
{
    GENERATOR patch;
    EXPECT_EQ(patch.get_CONSTANTE_by_name("x"), nullptr);
    CONSTANTE* only = constant("freq", 1.0f);
    add_front(patch.constantes, only);
    // A lone constant answers to any name; names are compared once there are two.
    EXPECT_EQ(patch.get_CONSTANTE_by_name("misspelt"), only);

    CONSTANTE* second = constant("freq", 2.0f);
    add_front(patch.constantes, second);
    EXPECT_EQ(patch.get_CONSTANTE_by_name("misspelt"), nullptr);
    EXPECT_EQ(patch.get_CONSTANTE_by_name("freq"), second) << "the one declared last comes first";

    auto* vco = new VCO;
    snprintf(vco->name, sizeof vco->name, "%s", "osc");
    add_front(patch.vcos, vco);
    EXPECT_EQ(patch.get_VCO_by_name("other"), nullptr) << "oscillators always compare names";
    EXPECT_EQ(patch.get_VCO_by_name("osc"), vco);
}

TEST(Generator, ClearDestroysEveryModule)
{
    // The sanitizer build reports any module that survives.
    GENERATOR patch;
    add_front(patch.constantes, constant("c", 1.0f));
    add_front(patch.mixers, new MIXER);
    auto* op = new BASIC_OPERATION;
    bind_input(op->in1, patch.constantes.front());
    add_front(patch.operations, op);
    auto* sub = new GENERATOR;
    add_front(sub->vcos, new VCO);
    add_front(patch.generators, sub);
    patch.clear_ZSY();
    EXPECT_TRUE(patch.constantes.empty());
    EXPECT_TRUE(patch.generators.empty());
    // A cleared patch takes modules again.
    add_front(patch.variables, new VARIABLE(1.0f));
}
