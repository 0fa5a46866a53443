// Synthesis engine: the sound library layer's last error, which its sample calls (here) and its
// stream calls (the host's) share.
#pragma once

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

// What FSOUND_GetError reports.
extern int sound_layer_error;

// Records `code` as the last error; returns 0, the calls' value for a failure.
int sound_layer_fail(int code);
