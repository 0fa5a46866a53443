// The links section: which ports a line connects and which kinds may feed each port.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/delay.h"
#include "engine/fatal.h"
#include "engine/formant.h"
#include "engine/generator.h"
#include "engine/mixer_values.h"
#include "engine/pcf.h"
#include "engine/sampler.h"
#include "engine/sequencer.h"
#include "engine/vca.h"
#include "engine/vco.h"
#include "patchfile/patch_messages.h"
#include "patchfile/patch_text.h"
#include "patchfile/zsy_links.h"
#include "patchfile/zstr_parser.h"

namespace {

// A source module seen through the outputs it offers; a kind without gate or sync leaves them null.
struct Producer {
    // All three stay null when no module was found, which is how offers() tells that nothing can
    // be connected.
    OUTPUT* out = nullptr;
    OUTPUT_GATE* gate = nullptr;
    OUTPUT_SYNC* sync = nullptr;
};

// The module pointer converts to its OUTPUT base and a null stays null. Gate and sync keep their
// null defaults, so a gate or sync port refuses these kinds.
template <class T>
Producer sample_source(T* module)
{
    return {module};
}

// A sequencer or keyboard that was found fills all three outputs through its three bases, so the
// same module can feed sample, gate and sync ports.
template <class T>
Producer pitch_source(T* module)
{
    if (!module)
        return {};
    return {module, module, module};
}

// The values index kSourceKinds, so both must keep the same order: S_KEY is 10 and picks the
// eleventh row, whose word is KEY. A new kind goes at the same place in both.
enum Source { S_VCO, S_SAMPLER, S_VCA, S_PCF, S_MIXER, S_CONSTANTE, S_VARIABLE, S_AFFICHAGE, S_BASIC_OPERATION,
              S_SEQUENCER, S_KEY, S_GENERATOR, S_FORMANT, S_PHASER, S_DELAY };

// The word is searched for anywhere in a module's name, but find receives the whole name, not the
// part after the word.
struct SourceKind {
    const char* word;
    Producer (*find)(GENERATOR& patch, const char* name);
};

// Indexed by Source.
const SourceKind kSourceKinds[] = {
    {"VCO", [](GENERATOR& g, const char* n) { return sample_source(g.get_VCO_by_name(n)); }},
    {"SAMPLER", [](GENERATOR& g, const char* n) { return sample_source(g.get_SAMPLER_by_name(n)); }},
    {"VCA", [](GENERATOR& g, const char* n) { return sample_source(g.get_VCA_by_name(n)); }},
    {"PCF", [](GENERATOR& g, const char* n) { return sample_source(g.get_PCF_by_name(n)); }},
    {"MIXER", [](GENERATOR& g, const char* n) { return sample_source(g.get_MIXER_by_name(n)); }},
    {"CONSTANTE", [](GENERATOR& g, const char* n) { return sample_source(g.get_CONSTANTE_by_name(n)); }},
    {"VARIABLE", [](GENERATOR& g, const char* n) { return sample_source(g.get_VARIABLE_by_name(n)); }},
    {"AFFICHAGE", [](GENERATOR& g, const char* n) { return sample_source(g.get_VALEUR_by_name(n)); }},
    {"BASIC_OPERATION", [](GENERATOR& g, const char* n) { return sample_source(g.get_BASIC_OPERATION_by_name(n)); }},
    {"SEQUENCER", [](GENERATOR& g, const char* n) { return pitch_source(g.get_SEQUENCER_by_name(n)); }},
    {"KEY", [](GENERATOR& g, const char* n) { return pitch_source(g.get_KEYBOARD_by_name(n)); }},
    {"GENERATOR", [](GENERATOR& g, const char* n) { return sample_source(g.get_GENERATOR_by_name(n)); }},
    {"FORMANT", [](GENERATOR& g, const char* n) { return sample_source(g.get_FORMANT_PCF_by_name(n)); }},
    {"PHASER", [](GENERATOR& g, const char* n) { return sample_source(g.get_PHASER_by_name(n)); }},
    {"DELAY", [](GENERATOR& g, const char* n) { return sample_source(g.get_SFX_DELAY_by_name(n)); }},
};

using Sources = std::vector<Source>;

// Source kinds of each port, in the order they are tried: the last word found in the name decides.
const Sources kValueSources = {S_VCO,      S_SAMPLER,  S_VCA,       S_MIXER,           S_CONSTANTE,
                               S_VARIABLE, S_AFFICHAGE, S_BASIC_OPERATION, S_SEQUENCER, S_KEY};
// The same ten kinds as kValueSources with MIXER moved behind AFFICHAGE. The order matters when a
// name holds two words: "MIXER_VARIABLE1" is looked up last as a variable through kValueSources,
// but last as a mixer here.
const Sources kValuesAfterOperation = {S_VCO,      S_SAMPLER,  S_VCA,   S_CONSTANTE, S_VARIABLE,
                                       S_AFFICHAGE, S_MIXER, S_BASIC_OPERATION, S_SEQUENCER, S_KEY};
// The same ten kinds once more, with MIXER behind BASIC_OPERATION too, so a name holding both
// words ends as a mixer here and as an operation in the two lists above.
const Sources kOutputSources = {S_VCO,      S_SAMPLER,  S_VCA,       S_CONSTANTE, S_VARIABLE,
                                S_AFFICHAGE, S_BASIC_OPERATION, S_MIXER, S_SEQUENCER, S_KEY};
// The effects are heard wherever a filter is, after the kinds that came before them.
const Sources kAudioSources = {S_VCO, S_PCF, S_SAMPLER, S_MIXER, S_FORMANT, S_PHASER, S_DELAY};
const Sources kFilterModSources = {S_VCO, S_SAMPLER, S_VCA};
// PCF comes before VCO here and after it in kAudioSources: a name holding both words ends as a VCO
// on these ports and as a PCF on those.
const Sources kFilterInSources = {S_PCF, S_VCO, S_SAMPLER, S_MIXER, S_VCA, S_SEQUENCER, S_KEY,
                                  S_FORMANT, S_PHASER, S_DELAY};
const Sources kSamplerModSources = {S_VCO, S_SAMPLER};
const Sources kGateSources = {S_KEY, S_SEQUENCER};
// The reverse order of kGateSources: a name holding both KEY and SEQUENCER ends as a keyboard here
// and as a sequencer there.
const Sources kPitchSources = {S_SEQUENCER, S_KEY};
const Sources kKeyboardOnly = {S_KEY};
// The order picks no winner here, since each kind found in the name counts; it only sets the order
// in which channels are added.
const Sources kChannelSources = {S_VCO, S_SAMPLER, S_VCA, S_PCF, S_MIXER, S_GENERATOR, S_FORMANT, S_PHASER, S_DELAY};

using Signal = PortSignal;

enum class Match {
    Field,          // the word anywhere in the field, key and source together
    FieldNoAssign,  // as Field, unless the field also holds IN_ASSIGN
    KeyOnly,        // the word in the key
};

// One input that a module of kind T offers. The row refers to its source list without copying it,
// and port gives addresses inside the target, which hold only as long as that module lives.
template <class T>
struct PortRow {
    const char* word;
    const Sources& sources;
    Signal signal;
    PORT_REF (*port)(T& target);
    Match match = Match::Field;
};

// The overload chosen by the input's type sets exactly one of the four members, and feed() relies
// on that to tell which sort of port it has.
PORT_REF port_of(INPUT& in) { return {&in.source, nullptr, nullptr, nullptr}; }
PORT_REF port_of(INPUT*& in) { return {nullptr, &in, nullptr, nullptr}; }
PORT_REF port_of(INPUT_GATE& in) { return {nullptr, nullptr, &in.source, nullptr}; }
PORT_REF port_of(INPUT_SYNC& in) { return {nullptr, nullptr, nullptr, &in.source}; }

// Call this only after offers() has accepted the producer for the port's signal, because the
// pointers are followed without a test. Value, gate and sync ports store the address of the
// source's word, not its present content, so the source must outlive the connection.
void feed(const PORT_REF& port, const Producer& p)
{
    if (port.value)
        *port.value = &p.out->value;
    else if (port.held)
        bind_input(*port.held, p.out);
    else if (port.gate)
        *port.gate = &p.gate->gate;
    else
        *port.sync = &p.sync->pulse;
}

// The modulation inputs are members, while IN is the VCO's own INPUT base, hence the cast in the
// last row.
const PortRow<VCO> kVcoPorts[] = {
    {"MOD_FREQ", kValueSources, Signal::Sample, [](VCO& m) { return port_of(m.mod_freq); }},
    {"MOD_PHASE", kValueSources, Signal::Sample, [](VCO& m) { return port_of(m.mod_phase); }},
    {"MOD_AMP", kValueSources, Signal::Sample, [](VCO& m) { return port_of(m.mod_amp); }},
    {"MOD_PWM", kValueSources, Signal::Sample, [](VCO& m) { return port_of(m.mod_pwm); }},
    {"ALT_FREQ", kValueSources, Signal::Sample, [](VCO& m) { return port_of(m.alt_freq); }},
    {"ALT_PHASE", kValueSources, Signal::Sample, [](VCO& m) { return port_of(m.alt_phase); }},
    {"ALT_AMP", kValueSources, Signal::Sample, [](VCO& m) { return port_of(m.alt_amp); }},
    {"ALT_PWM", kValueSources, Signal::Sample, [](VCO& m) { return port_of(m.alt_pwm); }},
    {"IN", kValueSources, Signal::Sample, [](VCO& m) { return port_of(static_cast<INPUT&>(m)); }},
};

// A VCA is both an INPUT and an INPUT_GATE; the casts pick the base, and with it the port_of
// overload, that each row means.
const PortRow<VCA> kVcaPorts[] = {
    {"IN", kAudioSources, Signal::Sample, [](VCA& m) { return port_of(static_cast<INPUT&>(m)); }},
    {"GATE", kGateSources, Signal::Gate, [](VCA& m) { return port_of(static_cast<INPUT_GATE&>(m)); }},
};

// Filters are linked with Strict::No, so MOD_FREQ=KEY1, whose source holds no word of
// kFilterModSources, is passed over without a message.
const PortRow<PCF> kPcfPorts[] = {
    {"MOD_FREQ", kFilterModSources, Signal::Sample, [](PCF& m) { return port_of(m.mod_freq); }},
    {"MOD_PHASE", kFilterModSources, Signal::Sample, [](PCF& m) { return port_of(m.mod_phase); }},
    {"MOD_AMP", kFilterModSources, Signal::Sample, [](PCF& m) { return port_of(m.mod_amp); }},
    {"IN", kFilterInSources, Signal::Sample, [](PCF& m) { return port_of(static_cast<INPUT&>(m)); }},
    {"GATE", kGateSources, Signal::Gate, [](PCF& m) { return port_of(static_cast<INPUT_GATE&>(m)); }},
    {"SYNC", kPitchSources, Signal::Sync, [](PCF& m) { return port_of(static_cast<INPUT_SYNC&>(m)); }},
};

// IN, GATE and SYNC share one source list, so the same source name resolves to the same module on
// all three.
const PortRow<SAMPLER> kSamplerPorts[] = {
    {"MOD_FREQ", kSamplerModSources, Signal::Sample, [](SAMPLER& m) { return port_of(m.mod_freq); }},
    {"MOD_PHASE", kSamplerModSources, Signal::Sample, [](SAMPLER& m) { return port_of(m.mod_phase); }},
    {"MOD_AMP", kSamplerModSources, Signal::Sample, [](SAMPLER& m) { return port_of(m.mod_amp); }},
    {"IN", kPitchSources, Signal::Sample, [](SAMPLER& m) { return port_of(static_cast<INPUT&>(m)); }},
    {"GATE", kPitchSources, Signal::Gate,
     [](SAMPLER& m) { return port_of(static_cast<INPUT_GATE&>(m)); }},
    {"SYNC", kPitchSources, Signal::Sync,
     [](SAMPLER& m) { return port_of(static_cast<INPUT_SYNC&>(m)); }},
};

// The formant filter's gate and sync are bound as a filter's are, and not read yet.
const PortRow<FORMANT_PCF> kFormantPorts[] = {
    {"IN", kFilterInSources, Signal::Sample,
     [](FORMANT_PCF& m) { return port_of(static_cast<INPUT&>(m)); }},
    {"GATE", kGateSources, Signal::Gate,
     [](FORMANT_PCF& m) { return port_of(static_cast<INPUT_GATE&>(m)); }},
    {"SYNC", kPitchSources, Signal::Sync,
     [](FORMANT_PCF& m) { return port_of(static_cast<INPUT_SYNC&>(m)); }},
};

const PortRow<PHASER> kPhaserPorts[] = {
    {"IN", kFilterInSources, Signal::Sample, [](PHASER& m) { return port_of(static_cast<INPUT&>(m)); }},
};

const PortRow<SFX_DELAY> kDelayPorts[] = {
    {"IN", kFilterInSources, Signal::Sample,
     [](SFX_DELAY& m) { return port_of(static_cast<INPUT&>(m)); }},
};

// Only a keyboard can drive this port; SYNC=SEQUENCER1 holds no listed word and is dropped in
// silence, as sequencers are linked with Strict::No.
const PortRow<SEQUENCER> kSequencerPorts[] = {
    {"SYNC", kKeyboardOnly, Signal::Sync,
     [](SEQUENCER& m) { return port_of(static_cast<INPUT_SYNC&>(m)); }},
};

// None of these words is contained in another, so a key written as one of them does not also match
// a neighbouring row.
const PortRow<BASIC_OPERATION> kOperationPorts[] = {
    {"IN1", kValuesAfterOperation, Signal::Sample, [](BASIC_OPERATION& m) { return port_of(m.in1); }},
    {"IN2", kValuesAfterOperation, Signal::Sample, [](BASIC_OPERATION& m) { return port_of(m.in2); }},
    {"IN_IF", kValuesAfterOperation, Signal::Sample,
     [](BASIC_OPERATION& m) { return port_of(m.in_if); }},
};

const PortRow<VALEUR> kValeurPorts[] = {
    {"IN", kValuesAfterOperation, Signal::Sample,
     [](VALEUR& m) { return port_of(static_cast<INPUT&>(m)); }},
};

const PortRow<SOUND_OUTPUT> kSoundOutputPorts[] = {
    {"IN", kOutputSources, Signal::Sample, [](SOUND_OUTPUT& m) { return port_of(m.in); }},
};

// IN_ASSIGN contains IN, so the second row needs FieldNoAssign: with plain Field matching,
// IN_ASSIGN=VCO1 would connect both ports of the variable.
const PortRow<VARIABLE> kVariablePorts[] = {
    {"IN_ASSIGN", kValuesAfterOperation, Signal::Sample, [](VARIABLE& m) { return port_of(m.assign); }},
    {"IN", kValuesAfterOperation, Signal::Sample,
     [](VARIABLE& m) { return port_of(static_cast<INPUT&>(m)); }, Match::FieldNoAssign},
};

using Connection = Pair;

// The word of the source that a port of the signal reads, or null when the source has none.
void* word_of(const Producer& p, Signal signal)
{
    // A null answer covers two cases alike: the module was not found, or its kind has no output
    // for this signal. The test comes before the address is taken, so a null pointer is never
    // followed.
    switch (signal) {
    case Signal::Sample: return p.out ? &p.out->value : nullptr;
    case Signal::Gate: return p.gate ? &p.gate->gate : nullptr;
    case Signal::Sync: return p.sync ? &p.sync->pulse : nullptr;
    }
    return nullptr;
}

bool offers(const Producer& p, Signal signal) { return word_of(p, signal) != nullptr; }

// The word may stand anywhere and case counts. With Field, the source name is searched as well as
// the key, so a port word inside the source name also matches.
bool matches(const char* word, Match match, const Connection& c)
{
    if (match == Match::KeyOnly)
        return std::strstr(c.key, word);
    if (match == Match::FieldNoAssign && std::strstr(c.field, "IN_ASSIGN"))
        return false;
    return std::strstr(c.field, word);
}

// The source a connection resolved to, and whether its name held any kind word of the port at all.
struct Resolved {
    // Empty together with named set means that a kind was recognised but the lookup found no
    // module, a case the messages keep apart from an unlisted kind.
    Producer producer;
    bool named = false;
};

// Every kind word found in the name looks the name up again; the last one found decides.
Resolved resolve(GENERATOR& patch, const Sources& kinds, const char* name)
{
    // A later match replaces an earlier one even when its own lookup finds nothing. For
    // "VCO_SAMPLER1" on a value port, the VCO lookup runs first and the SAMPLER lookup then
    // decides alone, whatever the first one gave.
    Resolved found;
    for (Source kind : kinds)
        if (std::strstr(name, kSourceKinds[kind].word))
            found = {kSourceKinds[kind].find(patch, name), true};
    return found;
}

// Strict targets stop the program when missing and report a source of no listed kind;
// the others refuse a missing target and pass over such a source in silence, as stored patches expect.
enum class Strict { No, Yes };

template <class T, size_t N>
void connect_ports(GENERATOR& patch, T& target, const Connection& c, const PortRow<T> (&ports)[N], Strict strict)
{
    // The loop does not stop at the first match, so one field can feed several ports: on a VCO,
    // MOD_FREQ=VCO_IN matches both the MOD_FREQ and the IN row.
    for (const PortRow<T>& port : ports) {
        if (!matches(port.word, port.match, c))
            continue;
        // Both "IN" and "IN=" arrive with a null value, which must be caught before resolve()
        // searches it. The message appears once for each matching row.
        if (!c.value) {
            line_message(c.at, "[%s] names no source and is ignored", c.field);
            continue;
        }
        // Resolved afresh for each port, because the port's own list decides which kind wins. When
        // nothing suitable is found, the port keeps whatever it was connected to before.
        const Resolved source = resolve(patch, port.sources, c.value);
        if (offers(source.producer, port.signal))
            feed(port.port(target), source.producer);
        else if (source.named || strict == Strict::Yes)
            line_message(c.at, "no module [%s] can feed %s, the port stays as it was", c.value, port.word);
    }
}

// Each kind word in the source name adds a channel of its own.
void add_channels(GENERATOR& patch, MIXER& mixer, const Connection& c)
{
    // Only the key is searched, unlike most port rows, so a source name cannot trigger this.
    // Fields with other keys are passed over without a message.
    if (!std::strstr(c.key, "ADD_CHANELL"))
        return;
    if (!c.value) {
        line_message(c.at, "[%s] names no source and is ignored", c.field);
        return;
    }
    // With "VCO_PCF1" both lookups run, and each module found gets a channel while each miss gets
    // a message. The test for a free channel sits inside the loop because one field can ask for
    // more than one.
    for (Source kind : kChannelSources) {
        if (!std::strstr(c.value, kSourceKinds[kind].word))
            continue;
        const Producer source = kSourceKinds[kind].find(patch, c.value);
        if (!source.out)
            line_message(c.at, "no module [%s] can feed a channel, none is added", c.value);
        else if (mixer.channel_count >= kMixerChannels)
            line_message(c.at, "mixer [%s] has no free channel, [%s] is ignored", mixer.name, c.value);
        else
            mixer.ajoute_en_entree(source.out, -1);
    }
}

// Walks the connection fields in line order, handing each to the target's own rule.
template <class Apply>
void walk_connections(const PatchLine& l, Apply apply)
{
    // A non-zero result is the number of the empty field. In "X;IN=VCO1;;" field 2 is empty, and
    // field 1 has already been connected by then. The single closing semicolon of "X;IN=VCO1;" is
    // no empty link, since only field 1 is visited.
    if (for_each_pair(l, apply)) {
        line_message(l.at, "[%s] has an empty link (;;): the patch cannot be read, the program ends", l.name);
        zsy_exit(-1);
    }
}

// A missing target ends the program for strict kinds; for the others the line is refused.
template <class T>
T* find_target(const PatchLine& l, T* (GENERATOR::*lookup)(const char*), const char* kind, Strict strict)
{
    // The row was chosen by a word inside the name, but the lookup takes the whole name, so a row
    // can run without a module of its kind existing. A name like "VCA_PCF1" runs both the VCA and
    // the PCF row, and a miss in one must not end the program; those rows pass Strict::No.
    T* target = (l.patch.*lookup)(l.name);
    if (target)
        return target;
    if (strict == Strict::Yes) {
        line_message(l.at, "no %s named [%s] to link: the patch cannot be read, the program ends", kind, l.name);
        zsy_exit(-1);
    }
    line_message(l.at, "no %s named [%s], its links are ignored", kind, l.name);
    return nullptr;
}

template <class T, size_t N>
void link_target(const PatchLine& l, T* (GENERATOR::*lookup)(const char*), const char* kind, Strict strict,
                 const PortRow<T> (&ports)[N])
{
    // A null target has already been reported by find_target, so the line is simply left. The
    // lambda may capture by reference because walk_connections calls it before returning.
    T* target = find_target(l, lookup, kind, strict);
    if (target)
        walk_connections(l, [&](const Connection& c) { connect_ports(l.patch, *target, c, ports, strict); });
}

// Order decides among the rows marked true: "VCO_MIXER1" is linked as a VCO only, because that row
// stands first. This is the opposite of source names, where the last match decides. The unmarked
// rows run in addition, so "MIXER_VCA1" is tried as a mixer and as a VCA. A name with no word from
// this table, such as "KEY1", has nothing to link.
const KindRow kTargets[] = {
    {"SEQUENCER", true,
     [](const PatchLine& l) {
         link_target(l, &GENERATOR::get_SEQUENCER_by_name, "SEQUENCER", Strict::No, kSequencerPorts);
     }},
    {"BASIC_OPERATION", true,
     [](const PatchLine& l) {
         link_target(l, &GENERATOR::get_BASIC_OPERATION_by_name, "BASIC_OPERATION", Strict::Yes, kOperationPorts);
     }},
    {"AFFICHAGE", true,
     [](const PatchLine& l) { link_target(l, &GENERATOR::get_VALEUR_by_name, "VALEUR", Strict::Yes, kValeurPorts); }},
    {"SOUND_OUT", true,
     [](const PatchLine& l) {
         link_target(l, &GENERATOR::get_SOUND_OUTPUT_by_name, "SOUND_OUTPUT", Strict::Yes, kSoundOutputPorts);
     }},
    {"VARIABLE", true,
     [](const PatchLine& l) {
         link_target(l, &GENERATOR::get_VARIABLE_by_name, "VARIABLE", Strict::Yes, kVariablePorts);
     }},
    {"VCO", true,
     [](const PatchLine& l) { link_target(l, &GENERATOR::get_VCO_by_name, "VCO", Strict::Yes, kVcoPorts); }},
    {"MIXER", true,
     [](const PatchLine& l) {
         // A mixer has no port table: its inputs are channels added one after another, so its
         // fields go to add_channels instead of connect_ports.
         MIXER* mixer = find_target(l, &GENERATOR::get_MIXER_by_name, "MIXER", Strict::No);
         if (mixer)
             walk_connections(l, [&](const Connection& c) { add_channels(l.patch, *mixer, c); });
     }},
    {"VCA", false,
     [](const PatchLine& l) { link_target(l, &GENERATOR::get_VCA_by_name, "VCA", Strict::No, kVcaPorts); }},
    {"PCF", false,
     [](const PatchLine& l) { link_target(l, &GENERATOR::get_PCF_by_name, "PCF", Strict::No, kPcfPorts); }},
    {"SAMPLER", false,
     [](const PatchLine& l) {
         link_target(l, &GENERATOR::get_SAMPLER_by_name, "SAMPLER", Strict::No, kSamplerPorts);
     }},
    {"FORMANT", false,
     [](const PatchLine& l) {
         link_target(l, &GENERATOR::get_FORMANT_PCF_by_name, "FORMANT_PCF", Strict::No, kFormantPorts);
     }},
    {"PHASER", false,
     [](const PatchLine& l) { link_target(l, &GENERATOR::get_PHASER_by_name, "PHASER", Strict::No, kPhaserPorts); }},
    {"DELAY", false,
     [](const PatchLine& l) { link_target(l, &GENERATOR::get_SFX_DELAY_by_name, "SFX_DELAY", Strict::No, kDelayPorts); }},
};

} // namespace

// Reads the file for its links section alone. The modules must already be in this generator,
// because targets and sources are looked up by name and a missing target of a strict kind ends the
// program. The result is 1 whether or not the file could be opened.
int GENERATOR::load_ZSY_link(const char* path)
{
    File file = open_regular(path, "r");
    if (!file) {
        patch_message("Cannot read the links of [%s] again: the patch stays unconnected", path);
        return 1;
    }
    TokenReader tokens(file.get());
    std::string token;
    bool in_links = false;
    while (tokens.next(token)) {
        if (token == "BEGIN_LINKS_DECLARE") {
            in_links = true;
            continue;
        }
        // Nothing behind this marker is read. It ends the walk even if the opening marker has not
        // been seen, and then no link is made.
        if (token == "END_LINKS_DECLARE")
            break;
        // A token holds at least one character, so token[0] is a real one. Only the word that
        // starts with # is skipped: in "# my note" the words "my" and "note" are tokens of their
        // own and are reported as malformed lines inside the section.
        if (token[0] == '#' || !in_links)
            continue;
        read_patch_line(*this, token, Where{path, tokens.line()}, kTargets, Unknown::Pass);
    }
    return 1;
}

namespace {

// The port tables by the kind word the links section recognises a target by, in its order.
template <class F>
void visit_tables(F f)
{
    // Each call passes a different list and table type, so f has to be generic. Mixers are absent
    // because they have channels instead of ports; channel_sources() answers for them.
    f("SEQUENCER", &GENERATOR::sequencers, kSequencerPorts);
    f("BASIC_OPERATION", &GENERATOR::operations, kOperationPorts);
    f("AFFICHAGE", &GENERATOR::valeurs, kValeurPorts);
    f("SOUND_OUT", &GENERATOR::sound_outputs, kSoundOutputPorts);
    f("VARIABLE", &GENERATOR::variables, kVariablePorts);
    f("VCO", &GENERATOR::vcos, kVcoPorts);
    f("VCA", &GENERATOR::vcas, kVcaPorts);
    f("PCF", &GENERATOR::filters, kPcfPorts);
    f("SAMPLER", &GENERATOR::samplers, kSamplerPorts);
    f("FORMANT", &GENERATOR::formant_filters, kFormantPorts);
    f("PHASER", &GENERATOR::phasers, kPhaserPorts);
    f("DELAY", &GENERATOR::delays, kDelayPorts);
}

// "A, B or C"
std::string kind_words(const Sources& kinds)
{
    // The first entry is tested before the last, so a list of one gives just "KEY", while
    // kGateSources gives "KEY or SEQUENCER".
    std::string words;
    for (size_t i = 0; i < kinds.size(); i++)
        words += std::string(i == 0 ? "" : i + 1 == kinds.size() ? " or " : ", ") + kSourceKinds[kinds[i]].word;
    return words;
}

std::string sentence(const char* format, const std::string& a, const std::string& b = "", const std::string& c = "",
                     const std::string& d = "")
{
    // The buffer always suffices for a format that uses each argument at most once through %s,
    // since the length of the format itself is counted in full. Arguments the format does not use
    // are ignored by snprintf.
    std::vector<char> text(std::string(format).size() + a.size() + b.size() + c.size() + d.size() + 1);
    std::snprintf(text.data(), text.size(), format, a.c_str(), b.c_str(), c.c_str(), d.c_str());
    return text.data();
}

template <class T>
void bind_source(GENERATOR& patch, const PortRow<T>& row, const char* target, const char* source, BINDING& b)
{
    // Fills in either the word or the refusal and connects nothing. Asking for VCO1 on the GATE of
    // VCA1 gives "GATE of VCA1 cannot take VCO1: it takes KEY or SEQUENCER."
    const Resolved found = resolve(patch, row.sources, source);
    if (offers(found.producer, row.signal))
        b.word = word_of(found.producer, row.signal);
    else if (found.named)
        b.refusal = sentence("There is no module named %s.", source);
    else
        b.refusal = sentence("%s of %s cannot take %s: it takes %s.", row.word, target, source, kind_words(row.sources));
}

} // namespace

// Works out a connection without making it. Target and port must match in full here, while the
// file reader looks for words inside the text; the source still goes through resolve(), so it is
// judged as in a file. A null source asks for the port and its signal only.
BINDING find_binding(GENERATOR& patch, const char* target, const char* port, const char* source)
{
    BINDING b;
    bool module_found = false, port_found = false;
    visit_tables([&](const char*, auto list, const auto& ports) {
        for (auto* module : patch.*list) {
            if (std::strcmp(module->name, target) != 0)
                continue;
            module_found = true;
            for (const auto& row : ports) {
                if (std::strcmp(row.word, port) != 0)
                    continue;
                port_found = true;
                b.port = row.port(*module);
                b.signal = row.signal;
                if (source)
                    bind_source(patch, row, target, source, b);
            }
        }
    });
    // The module is tested first, because an unknown module leaves port_found false as well. A
    // mixer's name ends here too, as no table covers mixers.
    if (!module_found)
        b.refusal = sentence("No module named %s has inputs to connect.", target);
    else if (!port_found)
        b.refusal = sentence("%s has no input named %s.", target, port);
    return b;
}

// Goes kind by kind in table order, then through the modules of that kind, then through their
// rows. The visitor receives live addresses inside the modules and should leave the module lists
// unchanged while they are being walked.
void for_each_port(GENERATOR& patch, const PortVisitor& visit)
{
    visit_tables([&](const char*, auto list, const auto& ports) {
        for (auto* module : patch.*list)
            for (const auto& row : ports)
                visit(module->name, row.word, row.signal, row.port(*module));
    });
}

std::vector<std::string> port_names(const char* module)
{
    std::vector<std::string> names;
    visit_tables([&](const char* word, auto, const auto& ports) {
        // Works from the name alone, so the module need not exist. The empty test lets only the
        // first matching table answer: "VCA_PCF1" gives the VCA's IN and GATE, and "MIXER1" gives
        // nothing.
        if (names.empty() && std::strstr(module, word))
            for (const auto& row : ports)
                names.push_back(row.word);
    });
    return names;
}

// Collects the outputs that a source name would bring to a mixer, without adding a channel. The
// caller gets either the outputs or a refusal, never both.
std::vector<OUTPUT*> channel_sources(GENERATOR& patch, const char* mixer, const char* source, std::string& refusal)
{
    std::vector<OUTPUT*> outs;
    MIXER* target = nullptr;
    for (MIXER* m : patch.mixers)
        if (std::strcmp(m->name, mixer) == 0)
            target = m;
    if (!target) {
        refusal = sentence("There is no mixer named %s.", mixer);
        return outs;
    }
    bool named = false;
    // As in add_channels, each kind word is looked up, but a miss is passed over here as long as
    // another word finds a module.
    for (Source kind : kChannelSources) {
        if (!std::strstr(source, kSourceKinds[kind].word))
            continue;
        named = true;
        if (OUTPUT* out = kSourceKinds[kind].find(patch, source).out)
            outs.push_back(out);
    }
    // The request is granted whole or not at all: two outputs with one channel left are refused,
    // where add_channels would take the first and report the second.
    if (outs.empty())
        refusal = named ? sentence("There is no module named %s.", source)
                        : sentence("A channel of %s cannot take %s: it takes %s.", mixer, source,
                                   kind_words(kChannelSources));
    else if (target->channel_count + static_cast<int>(outs.size()) > kMixerChannels)
        refusal = sentence("%s has no free channel.", mixer);
    // The caller's string is not cleared on entry, so it must arrive empty; text left in it from
    // an earlier call would discard the outputs just found.
    if (!refusal.empty())
        outs.clear();
    return outs;
}
