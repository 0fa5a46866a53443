// Synthesis engine: the sound library layer's sample store, the loaded samples the sample
// players keep their library copies in.
#pragma once

struct FSOUND_SAMPLE;

// Sample mode bits: 16 bits per value (else 8), two channels (else one); a load from memory
// takes the file's bytes instead of its path, and their count as the length.
enum SampleModeBits : unsigned int {
    kSample16Bits = 0x10,
    kSampleStereo = 0x40,
    kSampleLoadMemory = 0x8000,
};

// Sample slot index asking for the first free slot.
constexpr int FSOUND_FREE = -1;

// A loaded sample stays valid until it is freed or its slot is loaded again; FSOUND_FREE takes an unused slot.
// With kSampleLoadMemory, name_or_data holds the length bytes of a whole WAV file.
FSOUND_SAMPLE* FSOUND_Sample_Load(int index, const char* name_or_data, unsigned int mode, int offset, int length);
// Releases a loaded sample and its slot; the handle is invalid afterwards.
int FSOUND_Sample_Free(FSOUND_SAMPLE* sample);
int FSOUND_Sample_GetLength(FSOUND_SAMPLE* sample);
unsigned int FSOUND_Sample_GetMode(FSOUND_SAMPLE* sample);
int FSOUND_Sample_GetDefaults(FSOUND_SAMPLE* sample, int* rate, int* volume, int* pan, int* priority);
// The whole range lies in the first region; the second is always empty.
int FSOUND_Sample_Lock(FSOUND_SAMPLE* sample, int offset, int length, void** ptr1, void** ptr2, unsigned int* len1,
                       unsigned int* len2);
int FSOUND_Sample_Unlock(FSOUND_SAMPLE* sample, void* ptr1, void* ptr2, unsigned int len1, unsigned int len2);
