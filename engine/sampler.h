// Synthesis engine: the sample player, an oscillator's ports around a WAV file held in memory.
#pragma once

#include <cstdio>
#include <cstdint>
#include <vector>

#include "engine/vco.h"
#include "engine/sample_store.h"
#include "engine/swapped.h"

// The largest sample a player holds, in bytes.
constexpr int kSampleBytes = 16000000;

// One loaded sample, published whole so the sound thread never sees a half-written one.
struct SAMPLE_DATA {
    std::vector<std::int16_t> values; // interleaved left/right, never fewer than 2 * length
    int length = 0;                   // 4-byte frames
};

class SAMPLER : public VCO {
public:
    SAMPLER();
    ~SAMPLER() override;
    SAMPLER(const SAMPLER&) = delete;
    SAMPLER& operator=(const SAMPLER&) = delete;
    int evolue() override;
    int write_desc_to_file(std::FILE* file);

    // Safe from another thread while the sound thread plays this sampler.
    void load_SAMPLE(const char* path);
    // Fills buffer from a sample file's bytes as the player takes them; the byte count.
    int LoadToWav(SAMPLE_DATA& buffer, const std::vector<unsigned char>& file);
    void SaveToWav(FSOUND_SAMPLE* sample);
    // Whether its mode plays the sample once, closing its driver's gate at the end.
    bool plays_once() const;

    FSOUND_SAMPLE* sample_handle = nullptr;
    int play_mode = 0;
    int length = 0;
    // The sample being played, held by the sound thread while it plays it.
    SWAPPED<SAMPLE_DATA> data{new SAMPLE_DATA};
    char name[800] = "";
    float position = 0.0f;
    float speed = 1.0f;
    float volume = 1.0f;
    float offset = 0.0f;
    char sample_file[80] = "";

private:
    void play(const SAMPLE_DATA& sample);
};
