// Synthesis engine: mixer, constants, variables, value probes, operations and patch ends.
#pragma once

#include <cstdio>
#include <memory>

#include "engine/block.h"

constexpr int kMixerChannels = 24;

class MIXER : public OUTPUT {
public:
    MIXER();
    int evolue() override;
    int write_desc_to_file(std::FILE* file);
    int ajoute_en_entree(OUTPUT* source, int index);
    // The render plan's kernel; mutes and volumes are read once a block.
    std::unique_ptr<BLOCK_STAGE> block_stage(const BLOCK_READS& reads, float* out);

    int power = 1;
    char name[800] = "";
    int channel_count = 0;
    float volume[kMixerChannels];
    float mute[kMixerChannels] = {};
    INPUT channel[kMixerChannels];
};

class CONSTANTE : public OUTPUT {
public:
    explicit CONSTANTE(float v);
    int evolue() override;
    std::unique_ptr<BLOCK_STAGE> block_stage(const BLOCK_READS& reads, float* out);
    int write_desc_to_file(std::FILE* file);

    float constant;
    char name[800] = "";
};

class VARIABLE : public OUTPUT, public INPUT {
public:
    explicit VARIABLE(float v);
    ~VARIABLE() override;
    VARIABLE(const VARIABLE&) = delete;
    VARIABLE& operator=(const VARIABLE&) = delete;
    int evolue() override;
    int write_desc_to_file(std::FILE* file);

    INPUT* assign = nullptr;
    float held;
    char name[800] = "";
};

class VALEUR : public INPUT, public OUTPUT {
public:
    VALEUR();
    int evolue() override;
    int write_desc_to_file(std::FILE* file);

    float shown = 0.0f;
    char name[800] = "";
};

class OPERATION : public OUTPUT {
public:
    OPERATION();
    ~OPERATION() override;
    OPERATION(const OPERATION&) = delete;
    OPERATION& operator=(const OPERATION&) = delete;
    int evolue() override;

    INPUT* in2 = nullptr;
    INPUT* in1 = nullptr;
    INPUT* in_if = nullptr;
    char name[800] = "";
};

class BASIC_OPERATION : public OPERATION {
public:
    BASIC_OPERATION() = default;
    int evolue() override;
    int write_desc_to_file(std::FILE* file);

    int type = 1;
};

class SOUND_OUTPUT : public OUTPUT {
public:
    SOUND_OUTPUT();
    ~SOUND_OUTPUT() override;
    SOUND_OUTPUT(const SOUND_OUTPUT&) = delete;
    SOUND_OUTPUT& operator=(const SOUND_OUTPUT&) = delete;
    int evolue() override;
    std::unique_ptr<BLOCK_STAGE> block_stage(const BLOCK_READS& reads, float* out);
    int write_desc_to_file(std::FILE* file);

    INPUT* in = nullptr;
    char name[800] = "";
};

// The entry of a sub-patch: its container overwrites all three sources every frame.
// No patch-file kind creates one yet; the container keeps the place where it runs.
class SOUND_INPUT : public OUTPUT, public INPUT, public INPUT_GATE, public INPUT_SYNC {
public:
    int evolue() override;

    char name[800] = "";
};
