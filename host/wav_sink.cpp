/*
 * Streams rendered frames to disk without knowing their number beforehand. The constructor writes
 * a header announcing no data, write() appends frames and counts them, and close() goes back to
 * put the real size in the header. A failure at any step stays in failed_, which close() reports
 * at the end.
 */
#include "host/wav_sink.h"

#include "engine/wav_file.h"

namespace {

constexpr int kChannels = 2;
constexpr int kBits = 16;
constexpr int kBytesPerFrame = 4;

} // namespace

WavFileSink::WavFileSink(const std::string& path, int rate) : rate_(rate)
{
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_)
        return;
    unsigned char header[kWavHeaderBytes];
    // Holds the first 44 bytes, so that samples land after them and close() can overwrite the
    // header in place.
    make_wav_header(header, kChannels, kBits, rate_, 0);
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
    // A second close, such as the destructor's after an explicit one, does nothing and returns
    // false.
    if (!file_)
        return false;
    unsigned char header[kWavHeaderBytes];
    make_wav_header(header, kChannels, kBits, rate_, static_cast<unsigned long>(frames_ * kBytesPerFrame));
    if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(header, 1, sizeof header, file_) != sizeof header)
        failed_ = true;
    // Buffered bytes may reach the disk only here, so a full disk can first show as a failing
    // fclose.
    if (std::fclose(file_) != 0)
        failed_ = true;
    file_ = nullptr;
    return !failed_;
}
