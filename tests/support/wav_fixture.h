// Tests: small WAV files written on the spot, so no test depends on a stored sound.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/wav_file.h"

inline std::string write_bytes(const std::string& name, const std::vector<unsigned char>& bytes)
{
    const std::string path = testing::TempDir() + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr) << path;
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

// A canonical 16-bit stereo file; a riff_size of 0 or more replaces the header's RIFF size.
inline std::string write_wav(const std::string& name, const std::vector<std::int16_t>& values, long long riff_size = -1)
{
    unsigned char header[kWavHeaderBytes];
    make_wav_header(header, 2, 16, 44100, static_cast<unsigned long>(values.size() * 2));
    if (riff_size >= 0)
        for (int i = 0; i < 4; i++)
            header[4 + i] = static_cast<unsigned char>(riff_size >> (8 * i));
    std::vector<unsigned char> bytes(header, header + kWavHeaderBytes);
    for (std::int16_t v : values) {
        bytes.push_back(static_cast<unsigned char>(v & 0xff));
        bytes.push_back(static_cast<unsigned char>((v >> 8) & 0xff));
    }
    return write_bytes(name, bytes);
}

// The 16-bit samples after the canonical 44-byte header of a file's bytes.
inline std::vector<std::int16_t> wav_samples(const std::string& wav)
{
    const size_t header = kWavHeaderBytes;
    std::vector<std::int16_t> samples(wav.size() > header ? (wav.size() - header) / 2 : 0);
    if (!samples.empty())
        std::memcpy(samples.data(), wav.data() + header, samples.size() * 2);
    return samples;
}

// Where the left channel of interleaved stereo rises through zero, between frames, from a hundredth of a second
// (at `rate`) after its first sound on: the ringing of a sudden start is left out.
inline std::vector<double> rising_crossings(const std::vector<std::int16_t>& stereo, int rate)
{
    const size_t frames = stereo.size() / 2;
    size_t first = 0;
    while (first < frames && stereo[2 * first] == 0)
        first++;
    std::vector<double> at;
    for (size_t i = first + static_cast<size_t>(rate / 100) + 1; i < frames; i++) {
        const double a = stereo[2 * (i - 1)];
        const double b = stereo[2 * i];
        if (a < 0 && b >= 0)
            at.push_back(static_cast<double>(i - 1) + a / (a - b));
    }
    return at;
}
