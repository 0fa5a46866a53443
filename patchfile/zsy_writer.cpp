// The objects section written back: one line per module name, in the forms the reader takes.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <initializer_list>
#include <type_traits>
#include <vector>

#include "engine/delay.h"
#include "engine/formant.h"
#include "engine/generator.h"
#include "engine/mixer_values.h"
#include "engine/pcf.h"
#include "engine/sampler.h"
#include "engine/sequencer.h"
#include "engine/shared_rand.h"
#include "engine/vca.h"
#include "engine/vco.h"

namespace {

// A new oscillator's pulse width.
constexpr float kNewPwm = 0.1f;

// A real in its usual form when that reads back as the same float, else with every digit it needs,
// so that a knob's value survives a save exactly.
std::string real(float v, const char* usual = "%f")
{
    char text[64];
    std::snprintf(text, sizeof text, usual, static_cast<double>(v));
    if (static_cast<float>(std::strtod(text, nullptr)) != v)
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
    return text;
}

// The reader swaps the digits 7 and 8 of a stored waveform: the digit written is the one that reads back as type.
int stored_waveform(int type)
{
    return type == 7 ? 8 : type == 8 ? 7 : type;
}

// Settings beyond the line's usual keys are written only when they differ from a new module's.
void optional(std::FILE* file, const char* key, int value, int usual)
{
    if (value != usual)
        std::fprintf(file, "%s=%d;", key, value);
}

void optional(std::FILE* file, const char* key, float value, float usual)
{
    if (value != usual)
        std::fprintf(file, "%s=%s;", key, real(value).c_str());
}

} // namespace

int VCO::write_desc_to_file(std::FILE* file)
{
    std::fprintf(file, "%s;TYPE=%d;FREQ=%s;AMOUNT=%s;PHASE=%s;", name, stored_waveform(type), real(freq).c_str(),
                 real(amount, "%3.2f").c_str(), real(phase_offset).c_str());
    optional(file, "PWM", pwm, kNewPwm);
    optional(file, "POWER", power, 1);
    std::fprintf(file, "\n");
    return 1;
}

int VCA::write_desc_to_file(std::FILE* file)
{
    std::fprintf(file, "%s;BYPASS=%d;ATTACK=%s;DECAY=%s;SUSTAIN=%s;RELEASE=%s;INVERT=%d;\n", name, bypass,
                 real(attack).c_str(), real(decay).c_str(), real(sustain).c_str(), real(release).c_str(), invert);
    return 1;
}

// The level follows the gain, as the reader rebuilds it from there, so that the level set by the panel stays.
int PCF::write_desc_to_file(std::FILE* file)
{
    std::fprintf(file, "%s;HICUT=%d;Q=%s;GAIN=%s;TYPE=%d;BYPASS=%d;", name, hicut, real(q).c_str(), real(gain).c_str(),
                 type, bypass);
    if (amount != static_cast<float>(static_cast<int>(gain) / 10))
        std::fprintf(file, "AMOUNT=%s;", real(amount).c_str());
    optional(file, "POWER", power, 1);
    std::fprintf(file, "\n");
    return 1;
}

int MIXER::write_desc_to_file(std::FILE* file)
{
    std::fprintf(file, "%s;", name);
    for (int i = 0; i < kMixerChannels; i++)
        std::fprintf(file, "V_%02d=%s;", i, real(volume[i], "%3.3f").c_str());
    char key[16];
    for (int i = 0; i < kMixerChannels; i++) {
        std::snprintf(key, sizeof key, "MUTE_%02d", i);
        optional(file, key, mute[i], 0.0f);
    }
    optional(file, "POWER", power, 1);
    std::fprintf(file, "\n");
    return 1;
}

// A sequencer never saved gets a partition file of its own; later saves reuse that name.
// The line names the new file even if it could not be written: the reader then loads no partition.
int SEQUENCER::write_desc_to_file(std::FILE* file)
{
    char path[32];
    const char* written = partition_file;
    if (partition_file[0] == '\0') {
        std::snprintf(path, sizeof path, "PARTITIONS\\%d.PAR", shared_rand() % 1600000);
        save_partition(path);
        written = path;
    }
    std::fprintf(file, "%s;PARTITION_FILE_NAME=%s;", name, written);
    optional(file, "PLAYING", playing, 1);
    optional(file, "PATTERN", next_pattern, 0);
    std::fprintf(file, "\n");
    return 1;
}

int SAMPLER::write_desc_to_file(std::FILE* file)
{
    std::fprintf(file, "%s;FILE=%s;", name, sample_file);
    optional(file, "SPEED", speed, 1.0f);
    optional(file, "VOLUME", volume, 1.0f);
    optional(file, "OFFSET", offset, 0.0f);
    optional(file, "MODE", play_mode, 0);
    optional(file, "POWER", power, 1);
    std::fprintf(file, "\n");
    return 1;
}

int CONSTANTE::write_desc_to_file(std::FILE* file)
{
    std::fprintf(file, "%s;VALUE=%s;\n", name, real(constant).c_str());
    return 1;
}

int BASIC_OPERATION::write_desc_to_file(std::FILE* file)
{
    std::fprintf(file, "%s;TYPE=%d;\n", name, type);
    return 1;
}

namespace {

// The shortest text, of six digits or more, that reads back as `same` wants it: the effects'
// keys come back exactly as saved.
template <class SAME>
std::string real_text(double v, SAME same)
{
    char text[40];
    for (int digits = 6; digits <= 17; digits++) {
        std::snprintf(text, sizeof text, "%.*g", digits, v);
        if (same(std::strtod(text, nullptr)))
            break;
    }
    return text;
}

std::string real_text(float v)
{
    return real_text(v, [v](double read) { return static_cast<float>(read) == v; });
}

// A sweep frequency written as the hertz that set the same field again.
std::string hz_text(const PHASER& m, double (PHASER::*hz)() const, void (PHASER::*set)(double))
{
    return real_text((m.*hz)(), [&m, hz, set](double read) {
        PHASER probe;
        (probe.*set)(read);
        return (probe.*hz)() == (m.*hz)();
    });
}

} // namespace

int FORMANT_PCF::write_desc_to_file(std::FILE* file)
{
    std::fprintf(file, "%s;VOWEL=%s;MIX=%s;BYPASS=%d;POWER=%d;\n", name, real_text(vowel).c_str(),
                 real_text(mix).c_str(), bypass, power);
    return 1;
}

int PHASER::write_desc_to_file(std::FILE* file)
{
    std::fprintf(file, "%s;RATE=%s;MIN=%s;MAX=%s;FEEDBACK=%s;DEPTH=%s;BYPASS=%d;\n", name,
                 hz_text(*this, &PHASER::rate, &PHASER::set_rate).c_str(),
                 hz_text(*this, &PHASER::min_hz, &PHASER::set_min).c_str(),
                 hz_text(*this, &PHASER::max_hz, &PHASER::set_max).c_str(), real_text(feedback).c_str(),
                 real_text(depth).c_str(), bypass);
    return 1;
}

int SFX_DELAY::write_desc_to_file(std::FILE* file)
{
    std::fprintf(file, "%s;TIME=%s;FEEDBACK=%s;MIX=%s;\n", name, real_text(time).c_str(), real_text(feedback).c_str(),
                 real_text(mix).c_str());
    return 1;
}

namespace {

int write_bare(std::FILE* file, const char* name)
{
    std::fprintf(file, "%s;;\n", name);
    return 1;
}

// One object line and the kinds of the modules it makes.
struct ObjectLine {
    std::string name;
    std::string text;  // without its end of line
    std::vector<const void*> kinds;
};

template <class T>
std::string line_of(T& module)
{
    char* text = nullptr;
    size_t size = 0;
    std::FILE* stream = open_memstream(&text, &size);
    if (!stream)
        return {};
    module.write_desc_to_file(stream);
    std::fclose(stream);
    std::string line(text, size);
    std::free(text);
    while (!line.empty() && line.back() == '\n')
        line.pop_back();
    return line;
}

// Each list holds its modules in the reverse of their file order: written from its end, a file reads
// back into the same order, so that a patch evaluates and links as it did before its save. A name that holds
// two kind words made a module of each kind from one line: their keys go back on that one line, as two lines
// would each make both modules again.
template <class T>
void add_all(std::vector<ObjectLine>& lines, const std::vector<T*>& list)
{
    static const char kind = 0;
    for (auto module = list.rbegin(); module != list.rend(); ++module) {
        const std::string name = (*module)->name, text = line_of(**module);
        const auto same = std::find_if(lines.begin(), lines.end(), [&](const ObjectLine& l) {
            return l.name == name && std::find(l.kinds.begin(), l.kinds.end(), &kind) == l.kinds.end();
        });
        if (same == lines.end()) {
            lines.push_back({name, text, {&kind}});
            continue;
        }
        same->kinds.push_back(&kind);
        // A kind without keys writes "NAME;;", whose empty parameter would end some kinds' keys.
        const std::string keys = text.substr(std::min(text.size(), name.size() + 1));
        if (keys != ";")
            same->text += keys;
    }
}

// The name of the module of the list whose word `owns` recognises, or null.
template <class T, class OWNS>
const char* name_in(const std::vector<T*>& list, OWNS owns)
{
    for (const T* module : list)
        if (owns(*module))
            return module->name;
    return nullptr;
}

// The first name found, or null.
const char* first_of(std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (name)
            return name;
    return nullptr;
}

// The module an effect's input reads, among the kinds its IN key names.
const char* input_name(const GENERATOR& g, const float* word)
{
    const auto owns = [word](const OUTPUT& m) { return &m.value == word; };
    return first_of({name_in(g.filters, owns), name_in(g.vcos, owns), name_in(g.samplers, owns),
                     name_in(g.mixers, owns), name_in(g.vcas, owns), name_in(g.sequencers, owns),
                     name_in(g.keyboards, owns), g.effect_by_output(word)});
}

const char* gate_name(const GENERATOR& g, const int* word)
{
    const auto owns = [word](const OUTPUT_GATE& m) { return &m.gate == word; };
    return first_of({name_in(g.keyboards, owns), name_in(g.sequencers, owns)});
}

const char* sync_name(const GENERATOR& g, const int* word)
{
    const auto owns = [word](const OUTPUT_SYNC& m) { return &m.pulse == word; };
    return first_of({name_in(g.keyboards, owns), name_in(g.sequencers, owns)});
}

void add_link(std::string& line, const char* key, const char* source)
{
    if (source)
        line += std::string(key) + "=" + source + ";";
}

// One effect's links line: its input, and the formant filter's gate and sync; none for an
// effect that nothing feeds, as a line needs a link.
template <class T>
void write_effect_links(const GENERATOR& g, std::FILE* file, const std::vector<T*>& list)
{
    for (const T* m : list) {
        std::string line;
        add_link(line, "IN", input_name(g, m->INPUT::source));
        if constexpr (std::is_same_v<T, FORMANT_PCF>) {
            add_link(line, "GATE", gate_name(g, m->INPUT_GATE::source));
            add_link(line, "SYNC", sync_name(g, m->INPUT_SYNC::source));
        }
        if (!line.empty())
            std::fprintf(file, "%s;%s\n", m->name, line.c_str());
    }
}

} // namespace

int KEYBOARD::write_desc_to_file(std::FILE* file)
{
    if (note == 1 && octave == 4)
        return write_bare(file, name);
    std::fprintf(file, "%s;NOTE=%d;OCTAVE=%d;\n", name, note, octave);
    return 1;
}

int VARIABLE::write_desc_to_file(std::FILE* file) { return write_bare(file, name); }
int VALEUR::write_desc_to_file(std::FILE* file) { return write_bare(file, name); }
int SOUND_OUTPUT::write_desc_to_file(std::FILE* file) { return write_bare(file, name); }

// A sub-patch that never loaded a file is written as the empty patch.
int GENERATOR::write_desc_to_file(std::FILE* file)
{
    std::fprintf(file, "%s;FILE=%s;\n", name, patch_path[0] ? patch_path : "ZSY/empty.zsy");
    return 1;
}

int GENERATOR::save_ZSY(std::FILE* file)
{
    std::vector<ObjectLine> lines;
    add_all(lines, vcos);
    add_all(lines, vcas);
    add_all(lines, mixers);
    add_all(lines, sequencers);
    add_all(lines, filters);
    add_all(lines, keyboards);
    add_all(lines, samplers);
    add_all(lines, constantes);
    add_all(lines, operations);
    add_all(lines, variables);
    add_all(lines, valeurs);
    add_all(lines, sound_outputs);
    add_all(lines, generators);
    add_all(lines, formant_filters);
    add_all(lines, phasers);
    add_all(lines, delays);
    std::fprintf(file, "BEGIN_OBJECTS_DECLARE\n\n");
    for (const ObjectLine& line : lines)
        std::fprintf(file, "%s\n", line.text.c_str());
    std::fprintf(file, "END_OBJECTS_DECLARE\n\n");
    return 1;
}

int GENERATOR::save_effect_links(std::FILE* file)
{
    write_effect_links(*this, file, formant_filters);
    write_effect_links(*this, file, phasers);
    write_effect_links(*this, file, delays);
    return 1;
}
