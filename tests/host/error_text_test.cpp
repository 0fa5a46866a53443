/*
 * Checks two helpers of the sound setup: the text returned for an error code, with one fallback
 * for codes outside the known ones, and the callback that halves 16-bit stereo samples in place.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host/sound_setup.h"

// The texts the player prints after "Error!", byte for byte, including the blanks they carry.
TEST(SoundSetup, ErrorTexts)
{
    const struct {
        int code;
        // Being a std::string, it makes EXPECT_EQ compare characters, not pointers.
        std::string text;
    } cases[] = {
        {0, "No errors"},
        {1, "Cannot call this command after FSOUND_Init.  Call FSOUND_Close first."},
        {3, "Error initializing output device."},
        {6, "Soundcard does not support the features needed for this soundsystem (16bit stereo output)"},
        {12, "Not enough memory "},
        {15, "Tried to use an EAX command on a non EAX enabled channel or output."},
        {18, "Required Mediaplayer codec is not installed"},
        {19, "Unknown error"},
        {-1, "Unknown error"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FMOD_ErrorString(c.code), c.text) << "code " << c.code;
}

TEST(SoundSetup, DspCallbackHalvesBothChannelsOfEachFrame)
{
    std::int16_t frames[] = {100, -3, 32767, -32768, 7, 7};
    void* result = dspcallback(nullptr, frames, 2, nullptr);
    EXPECT_EQ(result, frames);
    // Halves round down, not toward zero: -3 gives -2, where integer division by 2 would give -1.
    const std::int16_t halved[] = {50, -2, 16383, -16384, 7, 7}; // the third frame lies beyond the length
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(frames[i], halved[i]) << "sample " << i;
}
