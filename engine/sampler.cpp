#include "engine/sampler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/fatal.h"
#include "engine/shared_field.h"
#include "engine/wav_file.h"

namespace {

// The mode value the sample is always loaded with, passed on as it is.
constexpr unsigned int kLoadMode = 0x2000;

// The RIFF size, bytes 4 to 7 (little-endian); 0 for a file too short to hold one.
std::uint32_t riff_size(const std::vector<unsigned char>& file)
{
    std::uint32_t n = 0;
    if (file.size() >= 8)
        std::memcpy(&n, file.data() + 4, sizeof n); // little-endian, like the file
    return n;
}

} // namespace

SAMPLER::SAMPLER() : VCO(1.0f, 1.0f, WAVE_SINE)
{
    load_SAMPLE("Sounds/phaser.wav");
    position = 0.0f;
    speed = 1.0f;
    volume = 1.0f;
    offset = 0.0f;
}

SAMPLER::~SAMPLER()
{
    FSOUND_Sample_Free(sample_handle);
}

void SAMPLER::load_SAMPLE(const char* path)
{
    store_shared(play_mode, static_cast<int>(FORWARD_ONCE)); // the sound thread may be playing
    // The file is read once; the library's copy and the sampler's own both come from these bytes.
    std::vector<unsigned char> file;
    const bool readable = read_wav_file(path, file);
    // Each sampler keeps its library copy in a slot of its own, released with the sampler,
    // so that reloads and many samplers do not pile copies up in the library.
    if (sample_handle)
        FSOUND_Sample_Free(sample_handle);
    sample_handle = readable ? FSOUND_Sample_Load(FSOUND_FREE, reinterpret_cast<const char*>(file.data()),
                                                  kLoadMode | kSampleLoadMemory, 0, static_cast<int>(file.size()))
                             : nullptr;
    length = FSOUND_Sample_GetLength(sample_handle);
    std::snprintf(sample_file, sizeof sample_file, "%s", path);
    auto next = std::make_unique<SAMPLE_DATA>();
    const int r = readable ? LoadToWav(*next, file) : -1;
    if (r == -1) {
        std::printf("Error load [%s]\n", path);
        std::printf("Error load the file\n");
        zsy_exit(255);
    }
    if (riff_size(file) > static_cast<std::uint32_t>(r) && r < kSampleBytes)
        std::printf("Sample [%s] announces %u bytes but holds %d\n", path, riff_size(file), r);
    next->length = r / 4;
    length = next->length;
    data.replace(next.release());
    std::printf("Loaded WAVE file [%-32s][%d ]\n", path, length);
}

int SAMPLER::LoadToWav(SAMPLE_DATA& buffer, const std::vector<unsigned char>& file)
{
    // Only the RIFF size is used, as the byte count, bounded by what it can count in this file
    // (the bytes after its first 8) and by the player's buffer; samples start at byte 44.
    const size_t n = std::min<size_t>({riff_size(file), file.size() < 8 ? 0 : file.size() - 8, kSampleBytes});
    const size_t provided = std::min(n, file.size() < kWavHeaderBytes ? 0 : file.size() - kWavHeaderBytes);
    buffer.values.assign((n + 1) / 2, 0);
    auto* to = reinterpret_cast<unsigned char*>(buffer.values.data());
    if (provided > 0)
        std::memcpy(to, file.data() + kWavHeaderBytes, provided);
    // The few counted bytes the file does not provide keep what the playing sample holds there.
    const SAMPLE_DATA& before = data.peek();
    const size_t kept = std::min(n, 2 * before.values.size());
    if (kept > provided)
        std::memcpy(to + provided, reinterpret_cast<const unsigned char*>(before.values.data()) + provided, kept - provided);
    return static_cast<int>(n);
}

int SAMPLER::evolue()
{
    if (!INPUT_GATE::source)
        return 1;
    if (*INPUT_GATE::source == 0) {
        position = 0.0f;
        value = 0.0f;
        return 1;
    }
    // The editor's panel edits these while this plays; a load may reset the mode meanwhile.
    const SAMPLER_SETTINGS settings{load_shared(speed), load_shared(volume), load_shared(play_mode)};
    const bool ended = play(data.hold(), settings, INPUT_SYNC::source && *INPUT_SYNC::source != 0, INPUT::source,
                            source_of(mod_amp), source_of(mod_freq));
    data.let_go();
    if (ended && plays_once(settings.mode))
        *INPUT_GATE::source = 0; // the driver's gate: the next sample stops until it reopens
    return 1;
}

bool SAMPLER::plays_once() const { return plays_once(load_shared(play_mode)); }

void SAMPLER::SaveToWav(FSOUND_SAMPLE* sample)
{
    if (!sample)
        return;
    const unsigned int mode = FSOUND_Sample_GetMode(sample);
    const int bits = (mode & kSample16Bits) ? 16 : 8;
    const int channels = (mode & kSampleStereo) ? 2 : 1;
    const long long samples = FSOUND_Sample_GetLength(sample);
    int rate = 0;
    FSOUND_Sample_GetDefaults(sample, &rate, nullptr, nullptr, nullptr);
    const long long bytes = samples * channels * bits / 8;
    if (bytes < 0 || bytes > INT32_MAX)
        return;
    std::FILE* f = std::fopen("record.wav", "wb");
    if (!f)
        return;
    unsigned char header[kWavHeaderBytes];
    make_wav_header(header, channels, bits, rate, static_cast<unsigned long>(bytes));
    std::fwrite(header, 1, sizeof header, f);
    void* region1 = nullptr;
    void* region2 = nullptr;
    unsigned int len1 = 0;
    unsigned int len2 = 0;
    if (FSOUND_Sample_Lock(sample, 0, static_cast<int>(bytes), &region1, &region2, &len1, &len2)) {
        std::fwrite(region1, 1, len1, f);
        FSOUND_Sample_Unlock(sample, region1, region2, len1, len2);
    }
    std::fclose(f);
}
