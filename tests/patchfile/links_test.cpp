/*
 * Loads small patches whose link section varies and checks which ports end up bound, what is
 * printed and whether the load ends the program. Most cases go through with_links(), which puts
 * the lines under test behind the fixed objects of kModules. A bound port holds a pointer to a
 * member of its source, so links are checked by comparing addresses, not sample values. A fatal
 * exit arrives as an exception that the fixture turns into the exited and status fields, so the
 * loops can go on to the next case.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/mixer_values.h"
#include "engine/pcf.h"
#include "engine/sampler.h"
#include "engine/sequencer.h"
#include "engine/vca.h"
#include "engine/vco.h"
#include "patch_fixture.h"

namespace {

const char kModules[] = "VCO_1;TYPE=1;\n"
                        "VCO_2;TYPE=1;\n"
                        "VCA_1;ATTACK=1;\n"
                        "KEYBOARD_1;;\n"
                        "VCO_KEY_1;;\n" // a keyboard: KEY comes before VCO among the kinds
                        "MIXER_1;V_00=1;\n"
                        "SEQUENCER_1;DIVIDER=2;\n"
                        "BASIC_OPERATION_1;TYPE=1;\n"
                        "CONSTANTE_1;VALUE=1;\n";

Loaded with_links(const std::string& link_lines)
{
    return load_text(objects(kModules) + links(link_lines));
}

// Here i is the position in the list, not the number in the module's name. The address is good
// only while the Loaded that owns the patch lives.
const float* vco_value(const GENERATOR& g, int i) { return &g.vcos[i]->value; }

// Finds a module by its full name, so a test need not know its place in the list. Callers take a
// member's address straight from the result, so the name must be present.
template <class T>
T* named(const std::vector<T*>& list, const std::string& name)
{
    for (T* module : list)
        if (name == module->name)
            return module;
    return nullptr;
}

} // namespace

TEST(Links, ConnectPortsByTargetAndSourceKind)
{
    const Loaded l = with_links("VCA_1;IN=VCO_1;GATE=KEYBOARD_1;\n"
                                "VCO_2;MOD_FREQ=VCO_KEY_1;ALT_AMP=CONSTANTE_1;\n"
                                "MIXER_1;ADD_CHANELL=VCO_1;ADD_CHANELL=VCO_1;\n"
                                "SEQUENCER_1;SYNC=KEYBOARD_1;\n"
                                "BASIC_OPERATION_9;IN1=VCO_1;IN2=SEQUENCER_1;\n");
    ASSERT_FALSE(l.exited) << l.out;
    const GENERATOR& g = *l.patch;
    const VCA& vca = *g.vcas[0];
    // INPUT and INPUT_GATE are both bases of VCA, each with its own source; the qualified name
    // picks the port.
    EXPECT_EQ(vca.INPUT::source, vco_value(g, 1));
    EXPECT_EQ(vca.INPUT_GATE::source, &named(g.keyboards, "KEYBOARD_1")->gate);

    // VCO_KEY_1 holds both VCO and KEY: KEY is tried last and names the keyboard.
    const VCO& vco2 = *g.vcos[0];
    // Modulation ports are pointers that stay null until a link names them, so this is checked
    // before source is read.
    ASSERT_NE(vco2.mod_freq, nullptr);
    EXPECT_EQ(vco2.mod_freq->source, &named(g.keyboards, "VCO_KEY_1")->value);
    EXPECT_EQ(vco2.alt_amp->source, &g.constantes[0]->value);

    const MIXER& m = *g.mixers[0];
    // The same source linked twice takes two channels; duplicates are not merged.
    EXPECT_EQ(m.channel_count, 2);
    EXPECT_EQ(m.channel[0].source, vco_value(g, 1));
    EXPECT_EQ(m.channel[1].source, vco_value(g, 1));

    // The target port decides which member of the keyboard is bound: pulse for SYNC here, gate for
    // GATE and value for MOD_FREQ above.
    EXPECT_EQ(g.sequencers[0]->INPUT_SYNC::source, &named(g.keyboards, "KEYBOARD_1")->pulse);
    // The only operation answers to any name.
    ASSERT_NE(g.operations[0]->in1, nullptr);
    EXPECT_EQ(g.operations[0]->in1->source, vco_value(g, 1));
    EXPECT_EQ(g.operations[0]->in2->source, &g.sequencers[0]->value);
}

TEST(Links, SamplerTakesPitchGateSyncAndModulations)
{
    const Loaded l = load_text(objects(std::string(kModules) + "SAMPLER_1;FILE=Sounds/pluck.wav;\n") +
                               links("SAMPLER_1;GATE=SEQUENCER_1;IN=SEQUENCER_1;SYNC=KEYBOARD_1;MOD_AMP=VCO_2;\n"));
    ASSERT_FALSE(l.exited) << l.out;
    const GENERATOR& g = *l.patch;
    const SAMPLER& s = *g.samplers[0];
    EXPECT_STREQ(s.sample_file, "Sounds/pluck.wav");
    // One sequencer feeds two ports through different members, its gate for GATE and its value for
    // IN.
    EXPECT_EQ(s.INPUT_GATE::source, &g.sequencers[0]->gate);
    EXPECT_EQ(s.INPUT::source, &g.sequencers[0]->value);
    EXPECT_EQ(s.INPUT_SYNC::source, &named(g.keyboards, "KEYBOARD_1")->pulse);
    EXPECT_EQ(s.mod_amp->source, vco_value(g, 0));
}

TEST(Links, KeyWordsAreFoundAnywhereInTheField)
{
    // MOD_FREQ=SAMPLER_INPUT_VCO_1-like names: the source name brings its own IN.
    const Loaded l = load_text(objects("VCO_1;TYPE=1;\nVCO_INPUT;TYPE=1;\n") + links("VCO_1;MOD_FREQ=VCO_INPUT;\n"));
    const GENERATOR& g = *l.patch;
    const VCO& target = *g.vcos[1];
    ASSERT_NE(target.mod_freq, nullptr);
    EXPECT_EQ(target.mod_freq->source, vco_value(g, 0));
    // The line has no IN= key. The IN inside VCO_INPUT is enough to bind this port as well, so one
    // field makes two links.
    EXPECT_EQ(target.INPUT::source, vco_value(g, 0));
}

TEST(Links, SectionMarkersDecideWhatIsRead)
{
    // Each text follows a complete objects section. The second row shows that an END marker met
    // before the BEGIN marker already stops the reading, so the well-formed section after it
    // connects nothing.
    const struct {
        const char* text;
        bool connected;
    } cases[] = {
        {"VCA_1;IN=VCO_1;\nBEGIN_LINKS_DECLARE\nEND_LINKS_DECLARE\n", false},
        {"END_LINKS_DECLARE\nBEGIN_LINKS_DECLARE\nVCA_1;IN=VCO_1;\nEND_LINKS_DECLARE\n", false},
        {"BEGIN_LINKS_DECLARE\nVCA_1;IN=VCO_1;\nEND_LINKS_DECLARE\n", true},
        {"BEGIN_LINKS_DECLARE\n#VCA_1;IN=VCO_1;\nEND_LINKS_DECLARE\n", false},
        {"BEGIN_LINKS_DECLARE\nEND_LINKS_DECLARE\nVCA_1;IN=VCO_1;\n", false},
        {"", false},
    };
    for (const auto& c : cases) {
        const Loaded l = load_text(objects(kModules) + c.text);
        EXPECT_EQ(l.patch->vcas[0]->INPUT::source != nullptr, c.connected) << c.text;
    }
}

TEST(Links, TheTwentyFifthChannelIsIgnored)
{
    std::string line = "MIXER_1;";
    for (int i = 0; i < 25; i++)
        line += "ADD_CHANELL=VCO_1;";
    const Loaded l = with_links(line + "\n");
    // The first 24 links fill the channels; the 25th is reported and leaves the count alone.
    EXPECT_EQ(l.patch->mixers[0]->channel_count, 24);
    EXPECT_EQ(l.out, "patch.zsy:13: mixer [MIXER_1] has no free channel, [VCO_1] is ignored\n");
}

TEST(Links, MissingTargetsEndTheProgramOrAreRefused)
{
    // A missing target ends the load for some kinds and only drops the line for others. The last
    // two rows name modules that do exist but take no IN link, and they pass without a message.
    const struct {
        const char* line;
        const char* out;
        bool ends;
    } cases[] = {
        {"VCO_9;IN=VCO_1;", "patch.zsy:13: no VCO named [VCO_9] to link: the patch cannot be read, the program ends\n", true},
        {"AFFICHAGE_1;IN=VCO_1;", "patch.zsy:13: no VALEUR named [AFFICHAGE_1] to link: the patch cannot be read, the program ends\n", true},
        {"SOUND_OUTPUT_1;IN=VCO_1;", "patch.zsy:13: no SOUND_OUTPUT named [SOUND_OUTPUT_1] to link: the patch cannot be read, the program ends\n", true},
        {"VARIABLE_1;IN=VCO_1;", "patch.zsy:13: no VARIABLE named [VARIABLE_1] to link: the patch cannot be read, the program ends\n", true},
        {"SEQUENCER_9;SYNC=KEYBOARD_1;", "patch.zsy:13: no SEQUENCER named [SEQUENCER_9], its links are ignored\n", false},
        {"MIXER_9;ADD_CHANELL=VCO_1;", "patch.zsy:13: no MIXER named [MIXER_9], its links are ignored\n", false},
        {"VCA_9;IN=VCO_1;", "patch.zsy:13: no VCA named [VCA_9], its links are ignored\n", false},
        {"PCF_9;IN=VCO_1;", "patch.zsy:13: no PCF named [PCF_9], its links are ignored\n", false},
        {"SAMPLER_9;GATE=KEYBOARD_1;", "patch.zsy:13: no SAMPLER named [SAMPLER_9], its links are ignored\n", false},
        {"KEYBOARD_1;IN=VCO_1;", "", false},
        {"CONSTANTE_1;IN=VCO_1;", "", false},
    };
    for (const auto& c : cases) {
        const Loaded l = with_links(std::string(c.line) + "\n");
        EXPECT_EQ(l.exited, c.ends) << c.line;
        // The status is -1 when the fatal hook ran; otherwise it keeps the 0 that Loaded starts
        // with.
        EXPECT_EQ(l.status, c.ends ? -1 : 0) << c.line;
        EXPECT_EQ(l.out, c.out) << c.line;
    }
    // A lone operation answers to any name, so a second one is needed before a wrong name counts
    // as missing. Its extra object line also moves the link line from 13 to 14.
    const Loaded ops = load_text(objects(std::string(kModules) + "BASIC_OPERATION_2;TYPE=1;\n") +
                                 links("BASIC_OPERATION_9;IN1=VCO_1;\n"));
    EXPECT_TRUE(ops.exited);
    EXPECT_EQ(ops.out, "patch.zsy:14: no BASIC_OPERATION named [BASIC_OPERATION_9] to link: the patch cannot be read, the program ends\n");
}

TEST(Links, SourcesThatNameNoModuleLeaveThePortAlone)
{
    // The first two rows name existing modules of a kind the port does not take, and nothing is
    // printed. Names that match no module, and fields or lines with a part left out, are reported
    // instead.
    const struct {
        const char* line;
        const char* out;
    } cases[] = {
        {"VCA_1;IN=KEYBOARD_1;", ""}, // a keyboard is no source of a VCA: silently nothing
        {"SEQUENCER_1;SYNC=VCO_1;", ""},
        {"VCA_1;IN=VCO_7;", "patch.zsy:13: no module [VCO_7] can feed IN, the port stays as it was\n"},
        {"VCO_1;MOD_AMP=LFO;", "patch.zsy:13: no module [LFO] can feed MOD_AMP, the port stays as it was\n"},
        {"VCA_1;IN=;", "patch.zsy:13: [IN=] names no source and is ignored\n"},
        {"MIXER_1;ADD_CHANELL=VCO_7;", "patch.zsy:13: no module [VCO_7] can feed a channel, none is added\n"},
        {"VCA_1;IN;", "patch.zsy:13: [IN] names no source and is ignored\n"},
        {";IN=VCO_1;", "patch.zsy:13: a line without a module name is ignored\n"},
    };
    // All three targets are checked for each row, so a link that lands on the wrong module shows
    // up too. vcos[1] is VCO_1, the target of the MOD_AMP row.
    for (const auto& c : cases) {
        const Loaded l = with_links(std::string(c.line) + "\n");
        EXPECT_FALSE(l.exited) << c.line;
        EXPECT_EQ(l.out, c.out) << c.line;
        EXPECT_EQ(l.patch->vcas[0]->INPUT::source, nullptr) << c.line;
        EXPECT_EQ(l.patch->vcos[1]->mod_amp, nullptr) << c.line;
        EXPECT_EQ(l.patch->mixers[0]->channel_count, 0) << c.line;
    }
    // A later link that names nothing keeps the earlier binding.
    const Loaded kept = with_links("VCA_1;IN=VCO_1;IN=VCO_7;\n");
    EXPECT_EQ(kept.patch->vcas[0]->INPUT::source, vco_value(*kept.patch, 1));
}

TEST(Links, EmptyConnectionFieldEndsTheProgram)
{
    // Unlike IN=; which is skipped with a message, an empty field between two semicolons is fatal,
    // even after a good link on the same line.
    const Loaded l = with_links("VCA_1;IN=VCO_1;;\n");
    EXPECT_TRUE(l.exited);
    EXPECT_EQ(l.status, -1);
    EXPECT_EQ(l.out, "patch.zsy:13: [VCA_1] has an empty link (;;): the patch cannot be read, the program ends\n");
}
