// The objects section written back: one line per module, in the forms the reader takes.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

int write_bare(std::FILE* file, const char* name)
{
    std::fprintf(file, "%s;;\n", name);
    return 1;
}

// Each list holds its modules in the reverse of their file order: written from its end, a file reads
// back into the same order, so that a patch evaluates and links as it did before its save.
template <class T>
void write_all(std::FILE* file, const std::vector<T*>& list)
{
    for (auto module = list.rbegin(); module != list.rend(); ++module)
        (*module)->write_desc_to_file(file);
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
    std::fprintf(file, "BEGIN_OBJECTS_DECLARE\n\n");
    write_all(file, vcos);
    write_all(file, vcas);
    write_all(file, mixers);
    write_all(file, sequencers);
    write_all(file, filters);
    write_all(file, keyboards);
    write_all(file, samplers);
    write_all(file, constantes);
    write_all(file, operations);
    write_all(file, variables);
    write_all(file, valeurs);
    write_all(file, sound_outputs);
    write_all(file, generators);
    std::fprintf(file, "END_OBJECTS_DECLARE\n\n");
    return 1;
}
