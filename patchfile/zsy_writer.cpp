// The objects section written back: one line per module, in the forms the reader takes.
#include <cstdio>
#include <vector>

#include "engine/generator.h"
#include "engine/mixer_values.h"
#include "engine/pcf.h"
#include "engine/sampler.h"
#include "engine/sequencer.h"
#include "engine/shared_rand.h"
#include "engine/vca.h"
#include "engine/vco.h"

int VCO::write_desc_to_file(std::FILE* file)
{
    std::fprintf(file, "%s;TYPE=%d;FREQ=%f;AMOUNT=%3.2f;PHASE=%f;\n", name, type, freq, amount, phase_offset);
    return 1;
}

int VCA::write_desc_to_file(std::FILE* file)
{
    std::fprintf(file, "%s;BYPASS=%d;ATTACK=%f;DECAY=%f;SUSTAIN=%f;RELEASE=%f;INVERT=%d;\n", name, bypass, attack,
                 decay, sustain, release, invert);
    return 1;
}

int PCF::write_desc_to_file(std::FILE* file)
{
    std::fprintf(file, "%s;HICUT=%d;Q=%f;GAIN=%f;TYPE=%d;BYPASS=%d;\n", name, hicut, q, gain, type, bypass);
    return 1;
}

int MIXER::write_desc_to_file(std::FILE* file)
{
    std::fprintf(file, "%s;", name);
    for (int i = 0; i < kMixerChannels; i++)
        std::fprintf(file, "V_%02d=%3.3f;", i, volume[i]);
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
    std::fprintf(file, "%s;PARTITION_FILE_NAME=%s;\n", name, written);
    return 1;
}

int SAMPLER::write_desc_to_file(std::FILE* file)
{
    std::fprintf(file, "%s;FILE=%s;\n", name, sample_file);
    return 1;
}

int CONSTANTE::write_desc_to_file(std::FILE* file)
{
    std::fprintf(file, "%s;VALUE=%f;\n", name, constant);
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

template <class T>
void write_all(std::FILE* file, const std::vector<T*>& list)
{
    for (T* module : list)
        module->write_desc_to_file(file);
}

} // namespace

int KEYBOARD::write_desc_to_file(std::FILE* file) { return write_bare(file, name); }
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
