// Synthesis engine: the patch container and its fixed order of evaluation.
#pragma once

#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/block.h"
#include "engine/ports.h"
#include "engine/seed_clock.h"

class SEQUENCER;
class KEYBOARD;
class VCO;
class MIXER;
class SAMPLER;
class VCA;
class PCF;
class FORMANT_PCF;
class CONSTANTE;
class BASIC_OPERATION;
class VALEUR;
class VARIABLE;
class SOUND_OUTPUT;
class SOUND_INPUT;
class PHASER;
class SFX_DELAY;

class GENERATOR : public OUTPUT, public INPUT, public INPUT_GATE, public INPUT_SYNC {
public:
    // The clock is the one its sequencers, and those of its sub-patches, read as they load.
    explicit GENERATOR(const char* path = nullptr, const SEED_CLOCK& clock = wall_clock());
    ~GENERATOR() override;
    GENERATOR(const GENERATOR&) = delete;
    GENERATOR& operator=(const GENERATOR&) = delete;

    int evolue() override;
    // The end of a frame: the patch's output, and its inputs handed to its sound input.
    void finish_frame();
    // The render plan's kernel for a sub-patch with no sound input: a plan of its own.
    std::unique_ptr<BLOCK_STAGE> block_stage(float* out);
    int clear_ZSY();

    // Patch file reading and writing live with the patch-file code.
    int load_ZSY(const char* path);
    int load_ZSY_link(const char* path);
    // Writes the objects section only; the caller owns the stream and adds the links.
    int save_ZSY(std::FILE* file);
    // This patch's line as a sub-patch of another.
    int write_desc_to_file(std::FILE* file);
    // The links lines of the formant filters, phasers and delays; the editor writes the other kinds' from its panels.
    int save_effect_links(std::FILE* file);

    // With exactly one module in the list, the first seven answer whatever the name.
    CONSTANTE* get_CONSTANTE_by_name(const char* name);
    GENERATOR* get_GENERATOR_by_name(const char* name);
    VARIABLE* get_VARIABLE_by_name(const char* name);
    VALEUR* get_VALEUR_by_name(const char* name);
    BASIC_OPERATION* get_BASIC_OPERATION_by_name(const char* name);
    SOUND_OUTPUT* get_SOUND_OUTPUT_by_name(const char* name);
    KEYBOARD* get_KEYBOARD_by_name(const char* name);
    SAMPLER* get_SAMPLER_by_name(const char* name);
    PCF* get_PCF_by_name(const char* name);
    VCO* get_VCO_by_name(const char* name);
    SEQUENCER* get_SEQUENCER_by_name(const char* name);
    VCA* get_VCA_by_name(const char* name);
    MIXER* get_MIXER_by_name(const char* name);
    FORMANT_PCF* get_FORMANT_PCF_by_name(const char* name);
    PHASER* get_PHASER_by_name(const char* name);
    SFX_DELAY* get_SFX_DELAY_by_name(const char* name);
    // The name of the formant filter, phaser or delay whose output `word` is, or null.
    const char* effect_by_output(const float* word) const;

    const SEED_CLOCK* seed_clock;
    char patch_path[800] = "";
    char name[80] = "";
    std::vector<SEQUENCER*> sequencers;
    std::vector<KEYBOARD*> keyboards;
    std::vector<VCO*> vcos;
    std::vector<MIXER*> mixers;
    std::vector<SAMPLER*> samplers;
    std::vector<VCA*> vcas;
    std::vector<PCF*> filters;
    std::vector<FORMANT_PCF*> formant_filters;
    std::vector<CONSTANTE*> constantes;
    std::vector<BASIC_OPERATION*> operations;
    std::vector<VALEUR*> valeurs;
    std::vector<VARIABLE*> variables;
    std::vector<SOUND_OUTPUT*> sound_outputs;
    std::vector<SOUND_INPUT*> sound_inputs;
    std::vector<PHASER*> phasers;
    std::vector<SFX_DELAY*> delays;
    std::vector<GENERATOR*> generators;
};

// The loader puts each new module in front, so a list runs opposite to the file.
template <class T>
void add_front(std::vector<T*>& list, T* module)
{
    list.insert(list.begin(), module);
}

// The patch the program works on: the player's, the front panel's and the editor's.
extern GENERATOR* gen;
// Whether the render callback may play the program's patch: release-stored once main_gen is set,
// and 0 while the editor reloads a sub-patch; the callback loads it with acquire.
extern std::atomic<int> CALLBACK_READY;
