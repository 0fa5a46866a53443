#include "host/wav_sink.h"

#include <cstring>

namespace {

constexpr int kChannels = 2;
constexpr int kBytesPerFrame = 4;

void put_u32(unsigned char* at, unsigned long v)
{
    for (int i = 0; i < 4; i++)
        at[i] = static_cast<unsigned char>(v >> (8 * i));
}

void put_u16(unsigned char* at, unsigned v)
{
    at[0] = static_cast<unsigned char>(v);
    at[1] = static_cast<unsigned char>(v >> 8);
}

void make_header(unsigned char* h, int rate, unsigned long data_bytes)
{
    std::memcpy(h, "RIFF", 4);
    put_u32(h + 4, 36 + data_bytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put_u32(h + 16, 16);
    put_u16(h + 20, 1); // PCM
    put_u16(h + 22, kChannels);
    put_u32(h + 24, static_cast<unsigned long>(rate));
    put_u32(h + 28, static_cast<unsigned long>(rate) * kBytesPerFrame);
    put_u16(h + 32, kBytesPerFrame);
    put_u16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put_u32(h + 40, data_bytes);
}

} // namespace

WavFileSink::WavFileSink(const std::string& path, int rate) : rate_(rate)
{
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_)
        return;
    unsigned char header[44];
    make_header(header, rate_, 0);
    failed_ = std::fwrite(header, 1, sizeof header, file_) != sizeof header;
}

WavFileSink::~WavFileSink() { close(); }

bool WavFileSink::write(const std::int16_t* frames, int frame_count)
{
    if (!file_ || frame_count <= 0)
        return file_ != nullptr;
    // WAV data is little-endian, as is every machine this runs on.
    const size_t samples = static_cast<size_t>(frame_count) * kChannels;
    if (std::fwrite(frames, sizeof(std::int16_t), samples, file_) != samples)
        failed_ = true;
    frames_ += static_cast<unsigned long long>(frame_count);
    return !failed_;
}

bool WavFileSink::close()
{
    if (!file_)
        return false;
    unsigned char header[44];
    make_header(header, rate_, static_cast<unsigned long>(frames_ * kBytesPerFrame));
    if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(header, 1, sizeof header, file_) != sizeof header)
        failed_ = true;
    if (std::fclose(file_) != 0)
        failed_ = true;
    file_ = nullptr;
    return !failed_;
}
