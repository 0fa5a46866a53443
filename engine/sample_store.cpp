/*
 * Keeps decoded WAV samples in a map from slot number to owned object and hands out raw pointers
 * as handles. A load parses the WAV from a path or a memory block, then stores the result under
 * the mutex; a free finds the handle's slot and erases it, which destroys the sample. The other
 * calls read the sample through its handle without searching the map, so they need one that is
 * still loaded. Bad arguments and failed loads go through sound_layer_fail.
 */
#include "engine/sample_store.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/sound_error.h"
#include "engine/wav_file.h"

struct FSOUND_SAMPLE {
    unsigned int mode = 0;
    int rate = 0;
    int length = 0; // frames
    std::vector<unsigned char> bytes;
};

namespace {

// Loaded samples by slot; loads and frees come from any thread.
std::map<int, std::unique_ptr<FSOUND_SAMPLE>> sample_slots;
std::mutex samples_lock;

int free_slot(const std::map<int, std::unique_ptr<FSOUND_SAMPLE>>& slots)
{
    // Finds the lowest gap: with slots 0, 1 and 3 taken it returns 2. The caller must hold
    // samples_lock until the slot is filled, or two loads could pick the same one.
    int index = 0;
    while (slots.count(index))
        index++;
    return index;
}

int sample_error(WavStatus status)
{
    switch (status) {
    case WavStatus::unreadable:
        return kSoundFileNotFound;
    case WavStatus::not_wav:
        return kSoundFileFormat;
    default:
        return kSoundFileBad;
    }
}

} // namespace

FSOUND_SAMPLE* FSOUND_Sample_Load(int index, const char* name_or_data, unsigned int mode, int, int length)
{
    const bool from_memory = mode & kSampleLoadMemory;
    // The length matters only for a load from memory, where a negative one would turn into a huge
    // size_t.
    if (!name_or_data || index < FSOUND_FREE || (from_memory && length < 0)) {
        sound_layer_fail(kSoundInvalidParam);
        return nullptr;
    }
    WavSound sound;
    const WavStatus status =
        from_memory ? read_wav(reinterpret_cast<const unsigned char*>(name_or_data), static_cast<size_t>(length), sound)
                    : read_wav(name_or_data, sound);
    if (status != WavStatus::ok) {
        sound_layer_fail(sample_error(status));
        return nullptr;
    }
    auto sample = std::make_unique<FSOUND_SAMPLE>();
    // Only the format bits are kept; the caller's other mode bits are dropped.
    sample->mode = (sound.bits == 16 ? kSample16Bits : 0u) | (sound.channels == 2 ? kSampleStereo : 0u);
    sample->rate = sound.rate;
    // Bytes divided by the frame size: 4000 bytes of 16-bit stereo, 4 per frame, give 1000 frames.
    sample->length = static_cast<int>(sound.data.size() / static_cast<size_t>(sound.channels * sound.bits / 8));
    sample->bytes = std::move(sound.data);
    // Taken only after reading and decoding, so a slow file does not hold up other threads.
    std::lock_guard<std::mutex> hold(samples_lock);
    auto& slots = sample_slots;
    // Loading into a taken slot replaces, and frees, the sample that was there.
    auto& slot = slots[index == FSOUND_FREE ? free_slot(slots) : index];
    slot = std::move(sample);
    return slot.get();
}

int FSOUND_Sample_Free(FSOUND_SAMPLE* sample)
{
    std::lock_guard<std::mutex> hold(samples_lock);
    auto& slots = sample_slots;
    // Compares addresses without reading through the handle, so null matches no slot and ends in
    // the error.
    for (auto it = slots.begin(); it != slots.end(); ++it)
        if (it->second.get() == sample) {
            slots.erase(it);
            return 1;
        }
    return sound_layer_fail(kSoundInvalidParam);
}

int FSOUND_Sample_GetLength(FSOUND_SAMPLE* sample) { return sample ? sample->length : sound_layer_fail(kSoundInvalidParam); }

unsigned int FSOUND_Sample_GetMode(FSOUND_SAMPLE* sample)
{
    return sample ? sample->mode : static_cast<unsigned int>(sound_layer_fail(kSoundInvalidParam));
}

int FSOUND_Sample_GetDefaults(FSOUND_SAMPLE* sample, int* rate, int* volume, int* pan, int* priority)
{
    if (!sample)
        return sound_layer_fail(kSoundInvalidParam);
    if (rate)
        *rate = sample->rate;
    if (volume)
        *volume = 255;
    if (pan)
        *pan = 128;
    if (priority)
        *priority = 255;
    return 1;
}

int FSOUND_Sample_Lock(FSOUND_SAMPLE* sample, int offset, int length, void** ptr1, void** ptr2, unsigned int* len1,
                       unsigned int* len2)
{
    // Signs are tested before the casts, and the sum is made in size_t, where two large ints
    // cannot overflow. Offset and length count bytes, not frames.
    if (!sample || !ptr1 || !ptr2 || !len1 || !len2 || offset < 0 || length < 0 ||
        static_cast<size_t>(offset) + static_cast<size_t>(length) > sample->bytes.size())
        return sound_layer_fail(kSoundInvalidParam);
    *ptr1 = sample->bytes.data() + offset;
    *len1 = static_cast<unsigned int>(length);
    *ptr2 = nullptr;
    *len2 = 0;
    return 1;
}

int FSOUND_Sample_Unlock(FSOUND_SAMPLE* sample, void*, void*, unsigned int, unsigned int)
{
    // Lock gave out a pointer into the sample's own bytes and holds no mutex, so there is nothing
    // to copy back or release.
    return sample ? 1 : sound_layer_fail(kSoundInvalidParam);
}
