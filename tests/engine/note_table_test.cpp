/*
 * Checks the note frequencies, 12 entries to the octave, at known pitches and where they overflow.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/note_table.h"

TEST(NoteTable, EqualTemperedWithSinglePrecisionOverflow)
{
    fill_NOTE2FREQ();
    EXPECT_NEAR(NOTE2FREQ[0], 15.434, 0.001);
    EXPECT_NEAR(NOTE2FREQ[49], 261.63, 0.01);
    EXPECT_NEAR(NOTE2FREQ[58], 440.0, 0.0001);
    EXPECT_EQ(NOTE2FREQ[58], 8.1757989 * static_cast<double>(powf(2.0f, 69.0f / 12.0f)));
    // Entry n uses exponent (n + 11) / 12; 1525 reaches 2^128, beyond float.
    EXPECT_TRUE(std::isfinite(NOTE2FREQ[1524]));
    EXPECT_TRUE(std::isinf(NOTE2FREQ[1525]));
    EXPECT_GT(NOTE2FREQ[1525], 0.0);
    EXPECT_TRUE(std::isinf(NOTE2FREQ[1999]));
}
