#include "engine/shared_rand.h"

#include <algorithm>
#include <cstdint>

#include "engine/shared_field.h"

namespace {

// An additive feedback generator: each word is the sum of the words 31 and 3 places before
// it, and a draw is a word without its lowest bit.
constexpr int kWords = 31;
constexpr int kSeparation = 3;
// Draws thrown away after seeding, so the first outputs do not follow the seed.
constexpr int kWarmUp = 10 * kWords;
// Words are made this many at a time, behind the 31 they follow from.
constexpr int kBatch = 256;

// Every word is shared with a control thread that may reseed while the sound thread draws.
struct SEQUENCE {
    std::uint32_t words[kWords + kBatch];
    // The next word to draw; kWords + kBatch when the batch is used up.
    int next;
};

SEQUENCE sequence;

// The next batch of words, from the last 31 of the one before.
void make_batch(SEQUENCE& s)
{
    for (int i = 0; i < kWords; i++)
        store_shared(s.words[i], load_shared(s.words[kBatch + i]));
    // The three words before the next are kept in registers rather than read back.
    std::uint32_t behind[kSeparation];
    for (int j = 0; j < kSeparation; j++)
        behind[j] = load_shared(s.words[kWords - kSeparation + j]);
    for (int i = kWords; i < kWords + kBatch; i++) {
        const std::uint32_t word = load_shared(s.words[i - kWords]) + behind[0];
        for (int j = 0; j + 1 < kSeparation; j++)
            behind[j] = behind[j + 1];
        behind[kSeparation - 1] = word;
        store_shared(s.words[i], word);
    }
    store_shared(s.next, kWords);
}

int draw(SEQUENCE& s)
{
    int next = load_shared(s.next);
    if (next < kWords || next >= kWords + kBatch) {
        make_batch(s);
        next = kWords;
    }
    store_shared(s.next, next + 1);
    return static_cast<int>(load_shared(s.words[next]) >> 1);
}

void seed(SEQUENCE& s, unsigned value)
{
    if (value == 0)
        value = 1;
    // Park and Miller's minimal standard generator fills the first words, in 31 bits without overflow.
    std::int32_t word = static_cast<std::int32_t>(value);
    std::uint32_t first[kWords];
    first[0] = static_cast<std::uint32_t>(word);
    for (int i = 1; i < kWords; i++) {
        const std::int64_t hi = word / 127773;
        const std::int64_t lo = word % 127773;
        word = static_cast<std::int32_t>(16807 * lo - 2836 * hi);
        if (word < 0)
            word += 2147483647;
        first[i] = static_cast<std::uint32_t>(word);
    }
    // Oldest first, the sequence runs from the fourth word round to the third, and sits
    // where a batch's last words would, so the next draw makes the batch after them.
    for (int i = 0; i < kWords; i++)
        store_shared(s.words[kBatch + i], first[(i + kSeparation) % kWords]);
    store_shared(s.next, kWords + kBatch);
    for (int i = 0; i < kWarmUp; i++)
        draw(s);
}

// Never reseeded, the sequence is the one seed 1 gives.
const bool seeded = (seed(sequence, 1), true);

} // namespace

void shared_srand(unsigned value) { seed(sequence, value); }

int shared_rand() { return draw(sequence); }

void shared_rand_fill(int* out, int n)
{
    while (n > 0) {
        int next = load_shared(sequence.next);
        if (next < kWords || next >= kWords + kBatch) {
            make_batch(sequence);
            next = kWords;
        }
        const int taken = std::min(n, kWords + kBatch - next);
        for (int i = 0; i < taken; i++)
            out[i] = static_cast<int>(load_shared(sequence.words[next + i]) >> 1);
        store_shared(sequence.next, next + taken);
        out += taken;
        n -= taken;
    }
}
