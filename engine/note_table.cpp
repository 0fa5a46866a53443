#include "engine/note_table.h"

#include <cmath>

double NOTE2FREQ[kNoteCount];

void fill_NOTE2FREQ()
{
    for (int i = 0; i < kNoteCount; i++) {
        // Single-precision exponent and power on purpose: from entry 1525 the power overflows to +inf.
        const float exponent = static_cast<float>(i + 11) / 12.0f;
        NOTE2FREQ[i] = 8.1757989 * static_cast<double>(powf(2.0f, exponent));
    }
}
