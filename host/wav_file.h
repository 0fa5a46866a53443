// Audio host: WAV files, a reader that checks what it reads and the canonical 44-byte header.
#pragma once

#include <vector>

struct WavSound {
    int channels = 0;
    int bits = 0;
    int rate = 0;
    std::vector<unsigned char> data; // the data chunk, whole frames only, as stored
};

enum class WavStatus { ok, unreadable, not_wav, damaged };

WavStatus read_wav(const char* path, WavSound& sound);

constexpr int kWavHeaderBytes = 44;

void make_wav_header(unsigned char (&header)[kWavHeaderBytes], int channels, int bits, int rate,
                     unsigned long data_bytes);
