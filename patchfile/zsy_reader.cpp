// The objects section: which modules a line creates and which keys each kind reads.
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "engine/delay.h"
#include "engine/fatal.h"
#include "engine/formant.h"
#include "engine/generator.h"
#include "engine/mixer_values.h"
#include "engine/note_table.h"
#include "engine/pcf.h"
#include "engine/render_plan.h"
#include "engine/sampler.h"
#include "engine/sequencer.h"
#include "engine/vca.h"
#include "engine/vco.h"
#include "patchfile/patch_messages.h"
#include "patchfile/patch_text.h"
#include "patchfile/zstr_parser.h"

namespace {

using Param = Pair;

template <class T>
struct KeyRow {
    const char* word;
    void (*apply)(T& module, const Param& param);
};

void refuse(const Param& p, const char* why) { patch_message("Line %d: [%s] %s and is ignored", p.line, p.field, why); }

bool in_range(int v, int low, int high) { return v >= low && v <= high; }

// ---- VCO ------------------------------------------------------------------

// Stored patches swap the digits 7 and 8; anything else unknown is a sine.
int waveform_of(char digit)
{
    static const int kWaveform[10] = {1, 1, 2, 3, 4, 5, 6, 8, 7, 9};
    return digit >= '1' && digit <= '9' ? kWaveform[digit - '0'] : 1;
}

bool note_in_table(const Param& p, int n)
{
    if (in_range(n, 0, kNoteCount - 1))
        return true;
    refuse(p, "names a note outside the note table");
    return false;
}

const KeyRow<VCO> kVcoKeys[] = {
    {"TYPE", [](VCO& m, const Param& p) { m.type = waveform_of(p.value[0]); }},
    {"FREQ", [](VCO& m, const Param& p) { m.freq = read_real(p.value); }},
    {"AMOUNT", [](VCO& m, const Param& p) { m.amount = read_real(p.value); }},
    {"NOTE",
     [](VCO& m, const Param& p) {
         const int n = read_int(p.value);
         if (note_in_table(p, n))
             m.freq = static_cast<float>(NOTE2FREQ[n]);
     }},
    {"PHASE", [](VCO& m, const Param& p) { m.phase_offset = read_real(p.value); }},
};

// ---- VCA: times are read as integers, a stored fraction is lost -----------

const KeyRow<VCA> kVcaKeys[] = {
    {"ATTACK", [](VCA& m, const Param& p) { m.attack = static_cast<float>(read_int(p.value)); }},
    {"INVERT", [](VCA& m, const Param& p) { m.invert = read_int(p.value); }},
    {"BYPASS", [](VCA& m, const Param& p) { m.bypass = read_int(p.value); }},
    {"DECAY", [](VCA& m, const Param& p) { m.decay = static_cast<float>(read_int(p.value)); }},
    {"SUSTAIN", [](VCA& m, const Param& p) { m.sustain = static_cast<float>(read_int(p.value)); }},
    {"RELEASE", [](VCA& m, const Param& p) { m.release = static_cast<float>(read_int(p.value)); }},
};

// ---- PCF ------------------------------------------------------------------

const KeyRow<PCF> kPcfKeys[] = {
    {"BYPASS", [](PCF& m, const Param& p) { m.bypass = read_int(p.value); }},
    {"HICUT", [](PCF& m, const Param& p) { m.set_HiCutOff(read_int(p.value)); }},
    {"AMOUNT", [](PCF& m, const Param& p) { m.amount = read_real(p.value); }},
    {"TYPE", [](PCF& m, const Param& p) { m.type = read_int(p.value); }},
    // Stored patches rebuild the level boost from the gain: gain / 10 in whole numbers.
    {"GAIN",
     [](PCF& m, const Param& p) {
         const int g = read_int(p.value);
         m.gain = static_cast<float>(g);
         m.amount = static_cast<float>(g / 10);
     }},
    {"Q", [](PCF& m, const Param& p) { m.q = read_real(p.value); }},
};

// ---- SAMPLER, sub-patch, operation, constant ------------------------------

const KeyRow<SAMPLER> kSamplerKeys[] = {
    {"FILE", [](SAMPLER& m, const Param& p) { m.load_SAMPLE(p.value); }},
};

const KeyRow<GENERATOR> kGeneratorKeys[] = {
    {"FILE", [](GENERATOR& m, const Param& p) { m.load_ZSY(p.value); }},
};

const KeyRow<BASIC_OPERATION> kOperationKeys[] = {
    {"TYPE", [](BASIC_OPERATION& m, const Param& p) { m.type = read_int(p.value); }},
};

const KeyRow<CONSTANTE> kConstanteKeys[] = {
    {"VALUE", [](CONSTANTE& m, const Param& p) { m.constant = static_cast<float>(read_int(p.value)); }},
};

// ---- MIXER: V_05=0.5 sets channel 5 ----------------------------------------

const KeyRow<MIXER> kMixerKeys[] = {
    {"V",
     [](MIXER& m, const Param& p) {
         const int channel = int_from(p.key, 3);
         if (!in_range(channel, 0, kMixerChannels - 1))
             return refuse(p, "names a channel outside 0 to 23");
         m.volume[channel] = read_real(p.value);
     }},
};

// ---- SEQUENCER: keys such as NOTE_002_015 address pattern 2, step 15 ------

bool cell_in_range(const Param& p, int pattern, int step)
{
    if (in_range(pattern, 0, kPatterns - 1) && in_range(step, 0, kSteps - 1))
        return true;
    refuse(p, "names a pattern or step outside 0 to 63");
    return false;
}

// VOLUME and LENGHT keys: short keys address pattern 0.
bool short_key(const Param& p) { return std::strlen(p.key) <= 9; }
int cell_pattern(const Param& p) { return short_key(p) ? 0 : digits_in(p.key, 8, 10); }
int cell_step(const Param& p) { return short_key(p) ? digits_in(p.key, 8, 10) : digits_in(p.key, 12, 14); }

const KeyRow<SEQUENCER> kSequencerKeys[] = {
    {"PARTITION_FILE_NAME",
     [](SEQUENCER& m, const Param& p) {
         m.load_partition(p.value);
         m.divider = m.partition.divider[0];
     }},
    {"DIVIDER",
     [](SEQUENCER& m, const Param& p) {
         const int pattern = digits_in(p.key, 6, 8);
         if (!cell_in_range(p, pattern, 0))
             return;
         m.partition.divider[pattern] = read_real(p.value);
         m.divider = m.partition.divider[pattern];
     }},
    {"NBR_STEP",
     [](SEQUENCER& m, const Param& p) {
         const int pattern = digits_in(p.key, 6, 8);
         if (cell_in_range(p, pattern, 0))
             m.partition.nbr_step[pattern] = read_int(p.value);
     }},
    {"NOTE",
     [](SEQUENCER& m, const Param& p) {
         const int pattern = digits_in(p.key, 6, 8);
         const int step = int_from(p.key, 10);
         const int n = read_int(p.value);
         if (!cell_in_range(p, pattern, step) || !note_in_table(p, n))
             return;
         m.partition.octave[pattern][step] = n / 12;
         m.partition.note[pattern][step] = n - 12 * (n / 12);
     }},
    {"BYPASS",
     [](SEQUENCER& m, const Param& p) {
         const bool shorter = std::strlen(p.key) <= 9;
         const int pattern = shorter ? 0 : int_from(p.key, 8);
         const int step = shorter ? int_from(p.key, 8) : int_from(p.key, 12);
         std::printf("[%s]\n", p.field);
         if (cell_in_range(p, pattern, step))
             m.partition.bypass[pattern][step] = read_int(p.value);
     }},
    {"VOLUME",
     [](SEQUENCER& m, const Param& p) {
         if (cell_in_range(p, cell_pattern(p), cell_step(p)))
             m.partition.volume[cell_pattern(p)][cell_step(p)] = read_real(p.value);
     }},
    {"LENGHT",
     [](SEQUENCER& m, const Param& p) {
         if (cell_in_range(p, cell_pattern(p), cell_step(p)))
             m.partition.length[cell_pattern(p)][cell_step(p)] = read_real(p.value);
     }},
};

// ---- FORMANT, PHASER, DELAY: a value is a number to its end; one beyond a key's limits is taken at the limit ----

// The value as a finite number of single-precision range; otherwise the line is named and the value ignored.
bool number_in(const Param& p, double& v)
{
    char* end = nullptr;
    v = std::strtod(p.value, &end);
    if (end != p.value && *end == '\0' && std::fabs(v) <= FLT_MAX)
        return true;
    refuse(p, "is not a number");
    return false;
}

double limited(const Param& p, double v, double low, double high)
{
    if (v >= low && v <= high)
        return v;
    const double kept = v < low ? low : high;
    patch_message("Line %d: [%s] is beyond %g to %g and is taken as %g", p.line, p.field, low, high, kept);
    return kept;
}

void set_real(const Param& p, float& field, double low = -FLT_MAX, double high = FLT_MAX)
{
    double v;
    if (number_in(p, v))
        field = static_cast<float>(limited(p, v, low, high));
}

void set_whole(const Param& p, int& field)
{
    char* end = nullptr;
    const long v = std::strtol(p.value, &end, 10);
    if (end != p.value && *end == '\0' && v >= INT_MIN && v <= INT_MAX)
        field = static_cast<int>(v);
    else
        refuse(p, "is not a whole number");
}

template <class T>
void set_hz(const Param& p, T& module, void (T::*set)(double))
{
    double v;
    if (number_in(p, v))
        (module.*set)(v);
}

const KeyRow<FORMANT_PCF> kFormantKeys[] = {
    {"VOWEL", [](FORMANT_PCF& m, const Param& p) { set_real(p, m.vowel, 0.0, kVowels - 1); }},
    {"MIX", [](FORMANT_PCF& m, const Param& p) { set_real(p, m.mix); }},
    {"BYPASS", [](FORMANT_PCF& m, const Param& p) { set_whole(p, m.bypass); }},
    {"POWER", [](FORMANT_PCF& m, const Param& p) { set_whole(p, m.power); }},
};

const KeyRow<PHASER> kPhaserKeys[] = {
    {"RATE", [](PHASER& m, const Param& p) { set_hz(p, m, &PHASER::set_rate); }},
    {"MIN", [](PHASER& m, const Param& p) { set_hz(p, m, &PHASER::set_min); }},
    {"MAX", [](PHASER& m, const Param& p) { set_hz(p, m, &PHASER::set_max); }},
    {"FEEDBACK", [](PHASER& m, const Param& p) { set_real(p, m.feedback); }},
    {"DEPTH", [](PHASER& m, const Param& p) { set_real(p, m.depth); }},
    {"BYPASS", [](PHASER& m, const Param& p) { set_whole(p, m.bypass); }},
};

const KeyRow<SFX_DELAY> kDelayKeys[] = {
    {"TIME",
     [](SFX_DELAY& m, const Param& p) {
         double ms;
         if (number_in(p, ms))
             m.set_time(static_cast<float>(limited(p, ms, kDelayShortestMs, kDelayLongestMs)));
     }},
    {"FEEDBACK", [](SFX_DELAY& m, const Param& p) { set_real(p, m.feedback, 0.0, kDelayMostFeedback); }},
    {"MIX", [](SFX_DELAY& m, const Param& p) { set_real(p, m.mix, 0.0, 1.0); }},
};

// ---- object lines -----------------------------------------------------------

// An empty field ends the program, ends a mixer's line with its message, or ends the keys of the newer kinds.
enum class EmptyField { Fatal, EndsLine, EndsKeys };

// Walks the parameters in line order; every key word is tried on every field.
template <class T, size_t N>
void apply_keys(T& module, const PatchLine& line, const KeyRow<T> (&keys)[N], EmptyField empty)
{
    const int empty_field = for_each_pair(line, [&](const Param& param) {
        for (const KeyRow<T>& row : keys) {
            if (!std::strstr(param.field, row.word))
                continue;
            if (!param.value)
                refuse(param, "has no value");
            else
                row.apply(module, param);
        }
    });
    if (!empty_field)
        return;
    if (empty == EmptyField::EndsLine) {
        std::printf("Mixer Erreur, au niveau des parametre ligne [%d]\n", line.line);
        return;
    }
    if (empty == EmptyField::EndsKeys) {
        if (empty_field < line.count - 1)
            patch_message("Line %d: the keys after an empty field are ignored", line.line);
        return;
    }
    std::printf("Erreur, au niveau des parametre ligne [%d]\n", line.line);
    zsy_exit(-1);
}

// The module joins its list before its keys are read, so the patch owns it even if a key ends the program.
template <class T>
T& adopt(std::vector<T*>& list, T* module, const char* name)
{
    copy_name(module->name, name);
    add_front(list, module);
    return *module;
}

const KindRow kKinds[] = {
    {"SEQUENCER", false,
     [](const PatchLine& l) {
         apply_keys(adopt(l.patch.sequencers, new SEQUENCER, l.name), l, kSequencerKeys, EmptyField::Fatal);
     }},
    {"PCF", true,
     [](const PatchLine& l) { apply_keys(adopt(l.patch.filters, new PCF, l.name), l, kPcfKeys, EmptyField::Fatal); }},
    {"KEY", true, [](const PatchLine& l) { adopt(l.patch.keyboards, new KEYBOARD, l.name); }},
    {"SAMPLER", true,
     [](const PatchLine& l) {
         apply_keys(adopt(l.patch.samplers, new SAMPLER, l.name), l, kSamplerKeys, EmptyField::Fatal);
     }},
    {"GENERATOR", true,
     [](const PatchLine& l) {
         apply_keys(adopt(l.patch.generators, new GENERATOR, l.name), l, kGeneratorKeys, EmptyField::Fatal);
     }},
    {"VCO", true,
     [](const PatchLine& l) {
         apply_keys(adopt(l.patch.vcos, new VCO(1.0f, 110.0f, WAVE_SINE), l.name), l, kVcoKeys, EmptyField::Fatal);
     }},
    {"VCA", false,
     [](const PatchLine& l) { apply_keys(adopt(l.patch.vcas, new VCA, l.name), l, kVcaKeys, EmptyField::Fatal); }},
    {"VARIABLE", false, [](const PatchLine& l) { adopt(l.patch.variables, new VARIABLE(0.0f), l.name); }},
    {"BASIC_OPERATION", false,
     [](const PatchLine& l) {
         apply_keys(adopt(l.patch.operations, new BASIC_OPERATION, l.name), l, kOperationKeys, EmptyField::Fatal);
     }},
    {"CONSTANTE", false,
     [](const PatchLine& l) {
         apply_keys(adopt(l.patch.constantes, new CONSTANTE(4.0f), l.name), l, kConstanteKeys, EmptyField::Fatal);
     }},
    {"AFFICHAGE", false, [](const PatchLine& l) { adopt(l.patch.valeurs, new VALEUR, l.name); }},
    {"SOUND_OUT", false, [](const PatchLine& l) { adopt(l.patch.sound_outputs, new SOUND_OUTPUT, l.name); }},
    {"MIXER", false,
     [](const PatchLine& l) {
         apply_keys(adopt(l.patch.mixers, new MIXER, l.name), l, kMixerKeys, EmptyField::EndsLine);
     }},
    {"FORMANT", false,
     [](const PatchLine& l) {
         apply_keys(adopt(l.patch.formant_filters, new FORMANT_PCF, l.name), l, kFormantKeys, EmptyField::EndsKeys);
     }},
    {"PHASER", false,
     [](const PatchLine& l) {
         apply_keys(adopt(l.patch.phasers, new PHASER, l.name), l, kPhaserKeys, EmptyField::EndsKeys);
     }},
    {"DELAY", false,
     [](const PatchLine& l) {
         apply_keys(adopt(l.patch.delays, new SFX_DELAY, l.name), l, kDelayKeys, EmptyField::EndsKeys);
     }},
};

// The files being read right now, outermost first: a sub-patch naming one of them would never end.
struct FileId {
    dev_t device;
    ino_t inode;
};
thread_local std::vector<FileId> loading;

class LoadingGuard {
public:
    explicit LoadingGuard(FileId id) { loading.push_back(id); }
    ~LoadingGuard() { loading.pop_back(); }
    LoadingGuard(const LoadingGuard&) = delete;
    LoadingGuard& operator=(const LoadingGuard&) = delete;
};

bool being_loaded(const FileId& id)
{
    for (const FileId& open : loading)
        if (open.device == id.device && open.inode == id.inode)
            return true;
    return false;
}

} // namespace

int GENERATOR::load_ZSY(const char* path)
{
    // A playing patch's plan points at the modules this load replaces: it lets go of them first.
    const PLAN_SLOT::PAUSE pause(playing_plan, *this);
    clear_ZSY();
    File file = open_regular(path, "r");
    if (!file) {
        std::printf("Must Specify a true filename\n");
        return 0;
    }
    struct stat info;
    fstat(fileno(file.get()), &info);
    const FileId id{info.st_dev, info.st_ino};
    if (being_loaded(id)) {
        std::printf("Patch [%s] includes itself: refused, the sub-patch stays empty\n", path);
        return 0;
    }
    const LoadingGuard guard(id);
    copy_name(patch_path, path);

    TokenReader tokens(file.get());
    std::string token;
    while (tokens.next(token)) {
        if (token == "BEGIN_OBJECTS_DECLARE" || token[0] == '#')
            continue;
        if (token == "END_OBJECTS_DECLARE")
            break;
        read_patch_line(*this, token, tokens.count(), kKinds);
    }
    file.reset();
    return load_ZSY_link(path);
}
