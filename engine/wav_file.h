// Synthesis engine: WAV files, a reader that checks what it reads and the canonical 44-byte header.
#pragma once

#include <cstddef>
#include <vector>

struct WavSound {
    int channels = 0;
    int bits = 0;
    int rate = 0;
    std::vector<unsigned char> data; // the data chunk, whole frames only, as stored
};

enum class WavStatus { ok, unreadable, not_wav, damaged };

// The whole of a regular file of at most kLargestWavFile bytes; false when it cannot be read so.
constexpr long kLargestWavFile = 512L * 1024 * 1024;
bool read_wav_file(const char* path, std::vector<unsigned char>& bytes);

WavStatus read_wav(const char* path, WavSound& sound);
// The same from a file's bytes already in memory.
WavStatus read_wav(const unsigned char* file, std::size_t size, WavSound& sound);

constexpr int kWavHeaderBytes = 44;

void make_wav_header(unsigned char (&header)[kWavHeaderBytes], int channels, int bits, int rate,
                     unsigned long data_bytes);
