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
#include "engine/plan/render_plan.h"
#include "engine/sampler.h"
#include "engine/sequencer.h"
#include "engine/vca.h"
#include "engine/vco.h"
#include "engine/wav_file.h"
#include "patchfile/patch_messages.h"
#include "patchfile/patch_text.h"
#include "patchfile/zsy_objects.h"
#include "patchfile/zstr_parser.h"

namespace {

using Param = Pair;

// One entry of a module kind's key table: apply_keys looks for word inside the field's text and,
// on a match, calls apply with the module and the parameter. The lambdas capture nothing, so they
// convert to plain function pointers and the tables need no set-up. The value is known to be
// non-null once apply runs.
template <class T>
struct KeyRow {
    const char* word;
    void (*apply)(T& module, const Param& param);
};

// Both ends are allowed, so callers pass the last valid index and not a count.
bool in_range(int v, int low, int high) { return v >= low && v <= high; }

// Reports only: the caller must leave the setting untouched itself. The reason is a verb phrase,
// as it lands between the field and "and is ignored".
void refuse(const Param& p, const char* why) { line_message(p.at, "[%s] %s and is ignored", p.field, why); }

// A value without any number reads as 0, as it always has, but the author hears of it.
bool check_number(const Param& p)
{
    // Only the start of the value is tested here, unlike number_in, which wants a number up to the
    // end of the text.
    if (starts_with_number(p.value))
        return true;
    line_message(p.at, "[%s] holds no number, 0 is taken", p.field);
    return false;
}

// Each call on a value without a number sends the message again, so callers that test the result
// keep it in a local instead of calling twice.
int int_value(const Param& p) { return check_number(p) ? read_int(p.value) : 0; }
float real_value(const Param& p) { return check_number(p) ? read_real(p.value) : 0.0f; }

// An integer setting with a range: a value outside it is refused and the setting kept.
void set_within(int& field, const Param& p, int low, int high, const char* why)
{
    // Text without a number becomes 0 before the range test, so where 0 is in range it is stored
    // as well as reported: MODE=abc sets play mode 0.
    const int v = int_value(p);
    if (in_range(v, low, high))
        field = v;
    else
        refuse(p, why);
}


// ---- VCO ------------------------------------------------------------------

// Stored patches swap the digits 7 and 8; anything else unknown is a sine.
int waveform_of(char digit)
{
    // Indexed by the digit itself; entry 0 only fills the place before '1'. '7' gives 8 and '8'
    // gives 7, which undoes stored_waveform in the writer: type 8 is saved as 7 and read back as
    // 8.
    static const int kWaveform[10] = {1, 1, 2, 3, 4, 5, 6, 8, 7, 9};
    return digit >= '1' && digit <= '9' ? kWaveform[digit - '0'] : 1;
}

// Must pass before n is used as an index into NOTE2FREQ or split into octave and note; a refusal
// is reported here, so the caller just returns.
bool note_in_table(const Param& p, int n)
{
    if (in_range(n, 0, kNoteCount - 1))
        return true;
    refuse(p, "names a note outside the note table");
    return false;
}

const KeyRow<VCO> kVcoKeys[] = {
    {"TYPE",
     [](VCO& m, const Param& p) {
         // The first character alone picks the waveform, so TYPE=12 plays waveform 1 and the next
         // test reports it. An empty value already fails that test on its first character, so
         // value[1] is not read past the terminator.
         m.type = waveform_of(p.value[0]);
         if (p.value[0] < '1' || p.value[0] > '9' || p.value[1] != '\0')
             line_message(p.at, "[%s] names no waveform 1 to 9, waveform %d is played", p.field, m.type);
     }},
    {"FREQ", [](VCO& m, const Param& p) { m.freq = real_value(p); }},
    {"AMOUNT", [](VCO& m, const Param& p) { m.amount = real_value(p); }},
    {"NOTE",
     [](VCO& m, const Param& p) {
         const int n = int_value(p);
         // NOTE writes the same field as FREQ; when a line has both, the later one wins.
         if (note_in_table(p, n))
             m.freq = static_cast<float>(NOTE2FREQ[n]);
     }},
    {"PHASE", [](VCO& m, const Param& p) { m.phase_offset = real_value(p); }},
    {"PWM", [](VCO& m, const Param& p) { m.pwm = real_value(p); }},
    {"POWER", [](VCO& m, const Param& p) { m.power = int_value(p); }},
};

// ---- VCA: times and sustain are reals, as the writer writes them and the panel edits them --

const KeyRow<VCA> kVcaKeys[] = {
    {"ATTACK", [](VCA& m, const Param& p) { m.attack = real_value(p); }},
    {"INVERT", [](VCA& m, const Param& p) { m.invert = int_value(p); }},
    {"BYPASS", [](VCA& m, const Param& p) { m.bypass = int_value(p); }},
    {"DECAY", [](VCA& m, const Param& p) { m.decay = real_value(p); }},
    {"SUSTAIN", [](VCA& m, const Param& p) { m.sustain = real_value(p); }},
    {"RELEASE", [](VCA& m, const Param& p) { m.release = real_value(p); }},
};

// ---- PCF ------------------------------------------------------------------

const KeyRow<PCF> kPcfKeys[] = {
    {"BYPASS", [](PCF& m, const Param& p) { m.bypass = int_value(p); }},
    {"HICUT", [](PCF& m, const Param& p) { m.set_HiCutOff(int_value(p)); }},
    {"AMOUNT", [](PCF& m, const Param& p) { m.amount = real_value(p); }},
    {"TYPE", [](PCF& m, const Param& p) { m.type = int_value(p); }},
    // Stored patches rebuild the level boost from the gain: its whole decibels / 10 in whole numbers.
    {"GAIN",
     [](PCF& m, const Param& p) {
         // The cast drops the fraction and the division is between integers: GAIN=25.7 gives 25 /
         // 10 = 2, so amount becomes 2.0. This overwrites an AMOUNT read earlier on the line,
         // which is why the writer puts AMOUNT after GAIN.
         m.gain = real_value(p);
         m.amount = static_cast<float>(static_cast<int>(m.gain) / 10);
     }},
    {"Q", [](PCF& m, const Param& p) { m.q = real_value(p); }},
    {"POWER", [](PCF& m, const Param& p) { m.power = int_value(p); }},
};

// ---- SAMPLER, sub-patch, operation, constant ------------------------------

const KeyRow<SAMPLER> kSamplerKeys[] = {
    // A sound that cannot be read would end the program in the sampler's own loader: the line says so instead.
    {"FILE",
     [](SAMPLER& m, const Param& p) {
         // The bytes serve only as a test that the file can be read and are dropped; the sampler
         // is then given the path.
         std::vector<unsigned char> bytes;
         if (read_wav_file(p.value, bytes))
             m.load_SAMPLE(p.value);
         else
             line_message(p.at, "cannot read the sound file [%s]: [%s] keeps [%s]", p.value, m.name, m.sample_file);
     }},
    {"SPEED", [](SAMPLER& m, const Param& p) { m.speed = real_value(p); }},
    {"VOLUME", [](SAMPLER& m, const Param& p) { m.volume = real_value(p); }},
    {"OFFSET", [](SAMPLER& m, const Param& p) { m.offset = real_value(p); }},
    {"MODE", [](SAMPLER& m, const Param& p) { set_within(m.play_mode, p, 0, 3, "names a play mode outside 0 to 3"); }},
    {"POWER", [](SAMPLER& m, const Param& p) { m.power = int_value(p); }},
};

// ---- KEYBOARD: the note it holds -------------------------------------------

const KeyRow<KEYBOARD> kKeyboardKeys[] = {
    {"NOTE", [](KEYBOARD& m, const Param& p) { set_within(m.note, p, 0, 12, "names a note outside 0 to 12"); }},
    {"OCTAVE",
     [](KEYBOARD& m, const Param& p) { set_within(m.octave, p, 0, 10, "names an octave outside 0 to 10"); }},
};

// The line that names the sub-patch being loaded, for the sub-patch's own messages about its file.
thread_local const Where* naming_line = nullptr;

// Sets naming_line for the length of one sub-patch load and puts the former value back on every
// way out, so after a nested sub-patch the outer line is named again. It keeps a pointer, so the
// Where must outlive the guard.
class NamingLine {
public:
    explicit NamingLine(const Where& at) : previous_(naming_line) { naming_line = &at; }
    ~NamingLine() { naming_line = previous_; }
    NamingLine(const NamingLine&) = delete;
    NamingLine& operator=(const NamingLine&) = delete;

private:
    const Where* previous_;
};

// Loading is recursive: FILE calls load_ZSY on the new sub-patch, whose own lines may create
// further sub-patches through this same table.
const KeyRow<GENERATOR> kGeneratorKeys[] = {
    {"FILE",
     [](GENERATOR& m, const Param& p) {
         // Must stand before the load, since load_ZSY picks up naming_line to say which line asked
         // for the file.
         const NamingLine naming(p.at);
         m.load_ZSY(p.value);
     }},
};

const KeyRow<BASIC_OPERATION> kOperationKeys[] = {
    {"TYPE", [](BASIC_OPERATION& m, const Param& p) { m.type = int_value(p); }},
};

const KeyRow<CONSTANTE> kConstanteKeys[] = {
    {"VALUE", [](CONSTANTE& m, const Param& p) { m.constant = real_value(p); }},
};

// ---- MIXER: V_05=0.5 sets channel 5 ----------------------------------------

// The channel's entry of a mixer's array, the channel read from the key's character at position on.
void set_channel(float (&values)[kMixerChannels], const Param& p, int position)
{
    // Key positions count from 1 and point just past the prefix: V_05 is read from position 3 and
    // MUTE_05 from position 6, both giving channel 5.
    const int channel = int_from(p.key, position);
    // The channel comes straight from the file's text, so it is checked before it indexes the
    // array; a refused key changes no channel.
    if (!in_range(channel, 0, kMixerChannels - 1))
        return refuse(p, "names a channel outside 0 to 23");
    values[channel] = real_value(p);
}

const KeyRow<MIXER> kMixerKeys[] = {
    {"V", [](MIXER& m, const Param& p) { set_channel(m.volume, p, 3); }},
    // MUTE_05=1 mutes channel 5.
    {"MUTE", [](MIXER& m, const Param& p) { set_channel(m.mute, p, 6); }},
    {"POWER", [](MIXER& m, const Param& p) { m.power = int_value(p); }},
};

// ---- SEQUENCER: keys such as NOTE_002_015 address pattern 2, step 15 ------

bool cell_in_range(const Param& p, int pattern, int step)
{
    // Every key that writes a partition cell goes through this test before indexing, as both
    // numbers come from the key's text.
    if (in_range(pattern, 0, kPatterns - 1) && in_range(step, 0, kSteps - 1))
        return true;
    refuse(p, "names a pattern or step outside 0 to 63");
    return false;
}

// VOLUME and LENGHT keys: short keys address pattern 0.
bool short_key(const Param& p) { return std::strlen(p.key) <= 9; }
// VOLUME_15 has nine characters, so it means pattern 0, step 15. VOLUME_002_015 is longer:
// positions 8 to 10 give pattern 2 and positions 12 to 14 give step 15. LENGHT has as many letters
// and shares these positions.
int cell_pattern(const Param& p) { return short_key(p) ? 0 : digits_in(p.key, 8, 10); }
int cell_step(const Param& p) { return short_key(p) ? digits_in(p.key, 8, 10) : digits_in(p.key, 12, 14); }

// Fields are applied in line order, which matters here: PATTERN copies a divider out of the
// partition, so the partition file has to be named before it, as the writer does.
const KeyRow<SEQUENCER> kSequencerKeys[] = {
    {"PARTITION_FILE_NAME",
     [](SEQUENCER& m, const Param& p) {
         if (!m.load_partition(p.value))
             line_message(p.at, "cannot open the partition file [%s]: [%s] keeps its steps", p.value, m.name);
         // Runs after a failed load too; the divider is then taken from the partition the
         // sequencer already holds.
         m.divider = m.partition.divider[0];
     }},
    {"DIVIDER",
     [](SEQUENCER& m, const Param& p) {
         const int pattern = digits_in(p.key, 6, 8);
         // Only the pattern is in question, so step 0 is passed to satisfy the shared test.
         if (!cell_in_range(p, pattern, 0))
             return;
         m.partition.divider[pattern] = real_value(p);
         m.divider = m.partition.divider[pattern];
     }},
    {"NBR_STEP",
     [](SEQUENCER& m, const Param& p) {
         const int pattern = digits_in(p.key, 6, 8);
         if (cell_in_range(p, pattern, 0))
             m.partition.nbr_step[pattern] = int_value(p);
     }},
    {"NOTE",
     [](SEQUENCER& m, const Param& p) {
         const int pattern = digits_in(p.key, 6, 8);
         const int step = int_from(p.key, 10);
         const int n = int_value(p);
         // Both tests come before any write, so a bad note leaves the octave and the note of the
         // cell as they were.
         if (!cell_in_range(p, pattern, step) || !note_in_table(p, n))
             return;
         // The table index is split into twelve notes per octave: 40 gives octave 3 and note 40 -
         // 36 = 4. The index is already known not to be negative, so the note stays within 0 to
         // 11.
         m.partition.octave[pattern][step] = n / 12;
         m.partition.note[pattern][step] = n - 12 * (n / 12);
     }},
    {"BYPASS",
     [](SEQUENCER& m, const Param& p) {
         // The same short and long forms as VOLUME: BYPASS_15 is pattern 0, step 15, and
         // BYPASS_002_015 is pattern 2, step 15.
         const bool shorter = std::strlen(p.key) <= 9;
         const int pattern = shorter ? 0 : int_from(p.key, 8);
         const int step = shorter ? int_from(p.key, 8) : int_from(p.key, 12);
         std::printf("[%s]\n", p.field);
         if (cell_in_range(p, pattern, step))
             m.partition.bypass[pattern][step] = int_value(p);
     }},
    {"VOLUME",
     [](SEQUENCER& m, const Param& p) {
         if (cell_in_range(p, cell_pattern(p), cell_step(p)))
             m.partition.volume[cell_pattern(p)][cell_step(p)] = real_value(p);
     }},
    {"LENGHT",
     [](SEQUENCER& m, const Param& p) {
         if (cell_in_range(p, cell_pattern(p), cell_step(p)))
             m.partition.length[cell_pattern(p)][cell_step(p)] = real_value(p);
     }},
    {"PLAYING", [](SEQUENCER& m, const Param& p) { m.playing = int_value(p); }},
    // The pattern chosen on the panel plays from the start, at its own divider.
    {"PATTERN",
     [](SEQUENCER& m, const Param& p) {
         set_within(m.next_pattern, p, 0, kPlayedPatterns - 1, "names a pattern outside 0 to 31");
         // Copied from next_pattern and not from the parsed value: after a refusal next_pattern
         // still holds its former number, so the pattern and the divider lookup follow that one.
         m.pattern = m.next_pattern;
         m.divider = m.partition.divider[m.pattern];
     }},
};

// ---- FORMANT, PHASER, DELAY: a value is a number to its end; one beyond a key's limits is taken at the limit ----

// The value as a finite number of single-precision range; otherwise the line is named and the value ignored.
bool number_in(const Param& p, double& v)
{
    char* end = nullptr;
    v = std::strtod(p.value, &end);
    // Three tests in one: something was read, nothing is left over, and the size fits a float.
    // "12ms" fails on the rest, 1e39 on the size, and infinity and NaN fail the comparison too. v
    // is written even on failure, so callers use it only after true.
    if (end != p.value && *end == '\0' && std::fabs(v) <= FLT_MAX)
        return true;
    refuse(p, "is not a number");
    return false;
}

// Expects a finite v, as number_in delivers. MIX=1.5 on a delay is reported and taken as 1.
double limited(const Param& p, double v, double low, double high)
{
    if (v >= low && v <= high)
        return v;
    const double kept = v < low ? low : high;
    line_message(p.at, "[%s] is beyond %g to %g and is taken as %g", p.field, low, high, kept);
    return kept;
}

// With the default limits the clamp changes nothing, because number_in has already confined v to
// that range; the cast to float therefore cannot overflow.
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
    // "1.5" is refused because ".5" is left over. Where long is wider than int, a number too long
    // for strtol comes back as the largest long and fails the INT_MAX test.
    if (end != p.value && *end == '\0' && v >= INT_MIN && v <= INT_MAX)
        field = static_cast<int>(v);
    else
        refuse(p, "is not a whole number");
}

// For settings that go through a setter instead of straight into a field. The value is passed on
// as a double, and any number that number_in accepts reaches the setter.
template <class T>
void set_hz(const Param& p, T& module, void (T::*set)(double))
{
    double v;
    if (number_in(p, v))
        (module.*set)(v);
}

// VOWEL may be fractional but stays between the first and the last vowel index; MIX has no limits
// of its own.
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
         // The clamp comes before the setter, so set_time receives a time within the delay's
         // limits, in milliseconds.
         if (number_in(p, ms))
             m.set_time(static_cast<float>(limited(p, ms, kDelayShortestMs, kDelayLongestMs)));
     }},
    {"FEEDBACK", [](SFX_DELAY& m, const Param& p) { set_real(p, m.feedback, 0.0, kDelayMostFeedback); }},
    {"MIX", [](SFX_DELAY& m, const Param& p) { set_real(p, m.mix, 0.0, 1.0); }},
};

// ---- object lines -----------------------------------------------------------

// What an empty parameter (;;) does: end the program, end the line, nothing for kinds that had no keys, or end
// the keys of the newer kinds.
enum class EmptyField { Fatal, EndsLine, Ignored, EndsKeys };

// Walks the parameters in line order; every key word is tried on every field.
template <class T, size_t N>
void apply_keys(T& module, const PatchLine& line, const KeyRow<T> (&keys)[N], EmptyField empty)
{
    // A result of 0 means no empty parameter was met; otherwise it is that parameter's place in
    // the line, compared with the line's count further down.
    const int empty_field = for_each_pair(line, [&](const Param& param) {
        for (const KeyRow<T>& row : keys) {
            // A substring search without a break after a hit: one field can trigger several rows,
            // so a new word must not occur inside the text of another key of the same kind.
            if (!std::strstr(param.field, row.word))
                continue;
            // The one null test for all tables; the apply functions read the value without
            // checking it.
            if (!param.value)
                refuse(param, "has no value");
            else
                row.apply(module, param);
        }
    });
    if (!empty_field || empty == EmptyField::Ignored)
        return;
    if (empty == EmptyField::EndsLine) {
        line_message(line.at, "[%s] has an empty parameter (;;): the rest of its line is ignored", line.name);
        return;
    }
    if (empty == EmptyField::EndsKeys) {
        // An empty parameter in last place has no keys after it, so nothing is lost and nothing is
        // reported.
        if (empty_field < line.count - 1)
            line_message(line.at, "[%s] has an empty parameter (;;): the keys after it are ignored", line.name);
        return;
    }
    line_message(line.at, "[%s] has an empty parameter (;;): the patch cannot be read, the program ends", line.name);
    // Ends the whole program, even when the line belongs to a nested sub-patch.
    zsy_exit(-1);
}

// The module joins its list before its keys are read, so the patch owns it even if a key ends the program.
template <class T>
T& adopt(std::vector<T*>& list, T* module, const char* name)
{
    // Modules are added at the front, so a list runs opposite to the file: lines A, B, C give C,
    // B, A. The writer walks each list from its end to restore the file's order.
    copy_name(module->name, name);
    add_front(list, module);
    return *module;
}

// Shared by load_ZSY, read_object_line and module_kinds, so a kind added here can be loaded,
// created by an editor and listed at once. Each row adopts a new module and, if the kind has keys,
// applies them to it.
const KindRow kKinds[] = {
    {"SEQUENCER", false,
     [](const PatchLine& l) {
         apply_keys(adopt(l.patch.sequencers, new SEQUENCER(*l.patch.seed_clock), l.name), l, kSequencerKeys, EmptyField::Fatal);
     }},
    {"PCF", true,
     [](const PatchLine& l) { apply_keys(adopt(l.patch.filters, new PCF, l.name), l, kPcfKeys, EmptyField::Fatal); }},
    {"KEY", true,
     [](const PatchLine& l) {
         // A keyboard with its usual note and octave is written as "NAME;;", so an empty parameter
         // has to be harmless for this kind.
         apply_keys(adopt(l.patch.keyboards, new KEYBOARD, l.name), l, kKeyboardKeys, EmptyField::Ignored);
     }},
    {"SAMPLER", true,
     [](const PatchLine& l) {
         apply_keys(adopt(l.patch.samplers, new SAMPLER, l.name), l, kSamplerKeys, EmptyField::Fatal);
     }},
    {"GENERATOR", true,
     [](const PatchLine& l) {
         // The sub-patch is given its parent's seed clock. Its file is read in full, links
         // included, before the parent goes on to its next line.
         apply_keys(adopt(l.patch.generators, new GENERATOR(nullptr, *l.patch.seed_clock), l.name), l, kGeneratorKeys, EmptyField::Fatal);
     }},
    {"VCO", true,
     [](const PatchLine& l) {
         // The constructor's values remain for the keys a line leaves out.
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
         // Without a VALUE key the constant is 4.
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
    // An inode number is unique only within its device, so both are needed. Comparing them instead
    // of paths recognises one file under two spellings or through a link.
    dev_t device;
    ino_t inode;
};
// Kept per thread, so two threads reading the same file do not take each other for a loop.
thread_local std::vector<FileId> loading;

// Keeps the push and the pop paired on every return from load_ZSY; nested loads finish first, so
// the entry popped is the guard's own.
class LoadingGuard {
public:
    explicit LoadingGuard(FileId id) { loading.push_back(id); }
    ~LoadingGuard() { loading.pop_back(); }
    LoadingGuard(const LoadingGuard&) = delete;
    LoadingGuard& operator=(const LoadingGuard&) = delete;
};

bool being_loaded(const FileId& id)
{
    // The whole stack is searched, not just its top, so a loop through other files is caught too:
    // A names B, and B names A.
    for (const FileId& open : loading)
        if (open.device == id.device && open.inode == id.inode)
            return true;
    return false;
}

} // namespace

// Replaces the patch with the file's contents: objects first, then links, which need the modules
// to exist. Returns 0 when the file cannot be opened or is already being read, otherwise what
// load_ZSY_link returns. For a sub-patch it is called from the FILE key, inside the parent's own
// load.
int GENERATOR::load_ZSY(const char* path)
{
    // A playing patch's plan points at the modules this load replaces: it lets go of them first.
    const PLAN_SLOT::PAUSE pause(playing_plan, *this);
    // Cleared before the file is tried, so a failed load leaves an empty patch and not the former
    // one.
    clear_ZSY();
    const Where* naming = naming_line;
    File file = open_regular(path, "r");
    if (!file) {
        if (naming)
            line_message(*naming, "cannot open the sub-patch file [%s]: [%s] stays empty", path, name);
        else
            patch_message("Cannot open the patch file [%s]: the patch is empty", path);
        return 0;
    }
    struct stat info;
    // Asks the open handle and not the path, so the identity is that of the very file about to be
    // read.
    fstat(fileno(file.get()), &info);
    const FileId id{info.st_dev, info.st_ino};
    if (being_loaded(id)) {
        const Where at = naming ? *naming : Where{path, 0};
        line_message(at, "[%s] includes itself: refused, [%s] stays empty", path, name);
        return 0;
    }
    // Must follow the test above, or the file would find itself on the stack. It lasts until the
    // function returns, so the links pass is covered as well.
    const LoadingGuard guard(id);
    // Set only after both refusals; this is the path the writer puts in the sub-patch's FILE key.
    copy_name(patch_path, path);

    TokenReader tokens(file.get());
    std::string token;
    while (tokens.next(token)) {
        if (token == "BEGIN_OBJECTS_DECLARE" || token[0] == '#')
            continue;
        // The objects section ends here; the links are read by the call at the end.
        if (token == "END_OBJECTS_DECLARE")
            break;
        read_patch_line(*this, token, Where{path, tokens.line()}, kKinds, Unknown::Report);
    }
    // The links pass is given the path, not this handle, so the handle is closed first.
    file.reset();
    return load_ZSY_link(path);
}

// Follows the table's order and returns copies, which the caller may keep or change.
std::vector<std::string> module_kinds()
{
    std::vector<std::string> kinds;
    for (const KindRow& row : kKinds)
        kinds.push_back(row.word);
    return kinds;
}

// Uses the same table and the same reporting of unknown lines as a file load, but adds to what the
// patch already holds: nothing is cleared and no links are read. The caller supplies the place
// that messages name. A line that creates a sub-patch with a FILE key loads that file at once.
void read_object_line(GENERATOR& patch, const std::string& line, const Where& at)
{
    read_patch_line(patch, line, at, kKinds, Unknown::Report);
}
