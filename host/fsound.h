// Audio host: the sound library layer the programs play through (outputs, streams, samples).
#pragma once

struct FSOUND_STREAM;
struct FSOUND_SAMPLE;

// Fills `length` bytes of interleaved signed 16-bit stereo; called from the mixing thread.
using FSOUND_STREAMCALLBACK = int (*)(FSOUND_STREAM* stream, void* buffer, int length, void* userdata);

// Receives each MIDI message of the output's MIDI input, on the thread that calls the stream callback,
// between two calls: the message applies from the next frame the stream callback fills.
using FSOUND_MIDICALLBACK = void (*)(FSOUND_STREAM* stream, const unsigned char* bytes, int size, void* userdata);

// Error codes reported by FSOUND_GetError; their texts are FMOD_ErrorString's.
enum SoundError {
    kSoundOk = 0,
    kSoundBusy = 1,
    kSoundUninitialized = 2,
    kSoundInit = 3,
    kSoundAllocated = 4,
    kSoundPlay = 5,
    kSoundOutputFormat = 6,
    kSoundCooperativeLevel = 7,
    kSoundCreateBuffer = 8,
    kSoundFileNotFound = 9,
    kSoundFileFormat = 10,
    kSoundFileBad = 11,
    kSoundMemory = 12,
    kSoundVersion = 13,
    kSoundInvalidParam = 14,
    kSoundNoEax = 15,
    kSoundChannelAlloc = 16,
    kSoundRecord = 17,
    kSoundMediaPlayer = 18,
};

// Output numbers as the set-up menu passes them.
enum SoundOutputNumber {
    kOutputNoSound = 0,
    kOutputOss = 4,
    kOutputEsd = 5,
    kOutputAlsa = 6,
    kOutputJack = 13,
};

// Sample mode bits: 16 bits per value (else 8), two channels (else one); a load from memory
// takes the file's bytes instead of its path, and their count as the length.
enum SampleModeBits : unsigned int {
    kSample16Bits = 0x10,
    kSampleStereo = 0x40,
    kSampleLoadMemory = 0x8000,
};

// Sample slot index asking for the first free slot.
constexpr int FSOUND_FREE = -1;

float FSOUND_GetVersion();
int FSOUND_SetOutput(int output);
int FSOUND_GetOutput();
int FSOUND_GetNumDrivers();
const char* FSOUND_GetDriverName(int id);
int FSOUND_SetDriver(int driver);
int FSOUND_Init(int mixrate, int maxchannels, unsigned int flags);
void FSOUND_Close();
int FSOUND_GetError();

FSOUND_STREAM* FSOUND_Stream_Create(FSOUND_STREAMCALLBACK callback, int length, unsigned int mode, int samplerate,
                                    void* userdata);
// Only outputs with a MIDI input (JACK) call it.
int FSOUND_Stream_SetMidiCallback(FSOUND_STREAM* stream, FSOUND_MIDICALLBACK callback);
int FSOUND_Stream_Play(int channel, FSOUND_STREAM* stream);
int FSOUND_Stream_Stop(FSOUND_STREAM* stream);
int FSOUND_Stream_Close(FSOUND_STREAM* stream);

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
