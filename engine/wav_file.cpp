/*
 * Turns a WAV file into a checked format and whole frames of samples, and builds the header for
 * writing one. Reading goes from path to bytes in memory, then walks the RIFF chunks in file
 * order. The format chunk has to come before the data chunk, because it gives the frame size that
 * the data is cut to. Multi-byte numbers are put together byte by byte, low byte first, so the
 * host's byte order does not matter.
 */
#include "engine/wav_file.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "patchfile/file_io.h"

namespace {

constexpr int kHighestRate = 1000000;

// Each byte is widened before its shift, so a high top byte cannot reach an int's sign bit. Bytes
// 44 AC 00 00 give 0xAC44, or 44100.
std::uint32_t get_u32(const unsigned char* at)
{
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

unsigned get_u16(const unsigned char* at) { return static_cast<unsigned>(at[0]) | static_cast<unsigned>(at[1]) << 8; }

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

// The PCM formats the layer plays: 8 or 16 bits, one or two channels.
bool read_format(const unsigned char* body, std::uint32_t size, WavSound& sound)
{
    if (size < 16 || get_u16(body) != 1)
        return false;
    sound.channels = static_cast<int>(get_u16(body + 2));
    const std::uint32_t rate = get_u32(body + 4);
    const unsigned block = get_u16(body + 12);
    sound.bits = static_cast<int>(get_u16(body + 14));
    // The fields are filled before they are checked, so after a refusal sound may hold unusable
    // values.
    sound.rate = static_cast<int>(rate);
    // The channel and bit tests come first, which keeps the product in the block test small: 2
    // channels of 16 bits need a block of 4.
    return (sound.channels == 1 || sound.channels == 2) && (sound.bits == 8 || sound.bits == 16) && rate > 0 &&
           rate <= kHighestRate && block == static_cast<unsigned>(sound.channels * sound.bits / 8);
}

} // namespace

// Larger files are refused rather than read whole into memory; the size is the file's own, not
// what its header says, so nothing is allocated for bytes that are not there.
bool read_wav_file(const char* path, std::vector<unsigned char>& bytes)
{
    const File f = open_regular(path, "rb");
    const long size = f ? file_size(f.get()) : -1;
    if (size < 0 || size > kLargestWavFile)
        return false;
    bytes.resize(static_cast<size_t>(size));
    return std::fread(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
}

WavStatus read_wav(const char* path, WavSound& sound)
{
    std::vector<unsigned char> file;
    if (!read_wav_file(path, file))
        return WavStatus::unreadable;
    return read_wav(file.data(), file.size(), sound);
}

WavStatus read_wav(const unsigned char* file, size_t length, WavSound& sound)
{
    if (length < 12 || std::memcmp(file, "RIFF", 4) != 0 || std::memcmp(file + 8, "WAVE", 4) != 0)
        return WavStatus::not_wav;
    bool have_format = false;
    size_t at = 12;
    while (length - at >= 8) {
        const unsigned char* chunk = file + at;
        const std::uint32_t size = get_u32(chunk + 4);
        // Comparing with what is left, instead of adding size to at, cannot overflow.
        if (size > length - at - 8)
            return WavStatus::damaged;
        const unsigned char* body = chunk + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (!read_format(body, size, sound))
                return WavStatus::not_wav;
            have_format = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!have_format)
                return WavStatus::damaged;
            const size_t frame = static_cast<size_t>(sound.channels * sound.bits / 8);
            // A trailing partial frame is dropped: 10 bytes of 16-bit stereo keep 8.
            sound.data.assign(body, body + size / frame * frame);
            return WavStatus::ok;
        }
        // Chunks are padded to an even size.
        at += 8 + static_cast<size_t>(size) + (size & 1);
        // An odd last chunk may lack its padding byte, leaving at one past length; looping again
        // would wrap length - at.
        if (at > length)
            break;
    }
    return have_format ? WavStatus::damaged : WavStatus::not_wav;
}

void make_wav_header(unsigned char (&h)[kWavHeaderBytes], int channels, int bits, int rate, unsigned long data_bytes)
{
    const unsigned block = static_cast<unsigned>(channels * bits / 8);
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the samples.
    put_u32(h + 4, 36 + data_bytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put_u32(h + 16, 16);
    put_u16(h + 20, 1); // PCM
    put_u16(h + 22, static_cast<unsigned>(channels));
    put_u32(h + 24, static_cast<unsigned long>(rate));
    put_u32(h + 28, static_cast<unsigned long>(rate) * block);
    put_u16(h + 32, block);
    put_u16(h + 34, static_cast<unsigned>(bits));
    std::memcpy(h + 36, "data", 4);
    put_u32(h + 40, data_bytes);
}
