#include "engine/shared_rand.h"

#include <cstdint>

#include "engine/shared_field.h"

namespace {

// An additive feedback generator of 31 words, the front word three ahead of the rear one.
constexpr int kWords = 31;
constexpr int kSeparation = 3;
// Draws thrown away after seeding, so the first outputs do not follow the seed.
constexpr int kWarmUp = 10 * kWords;

struct SEQUENCE {
    std::int32_t words[kWords];
    int front;
    int rear;
};

// Never reseeded, the sequence is the one seed 1 gives.
SEQUENCE make_sequence(unsigned seed);
SEQUENCE sequence = make_sequence(1);

// One draw; every word is shared with the control thread, which may reseed.
int draw(SEQUENCE& s)
{
    const int f = load_shared(s.front);
    const int r = load_shared(s.rear);
    const std::uint32_t sum = static_cast<std::uint32_t>(load_shared(s.words[f])) +
                              static_cast<std::uint32_t>(load_shared(s.words[r]));
    store_shared(s.words[f], static_cast<std::int32_t>(sum));
    if (f + 1 >= kWords) {
        store_shared(s.front, 0);
        store_shared(s.rear, r + 1);
    } else {
        store_shared(s.front, f + 1);
        store_shared(s.rear, r + 1 >= kWords ? 0 : r + 1);
    }
    return static_cast<int>(sum >> 1);
}

SEQUENCE make_sequence(unsigned seed)
{
    SEQUENCE s{};
    if (seed == 0)
        seed = 1;
    // Park and Miller's minimal standard generator fills the words, in 31 bits without overflow.
    std::int32_t word = static_cast<std::int32_t>(seed);
    s.words[0] = word;
    for (int i = 1; i < kWords; i++) {
        const std::int64_t hi = word / 127773;
        const std::int64_t lo = word % 127773;
        word = static_cast<std::int32_t>(16807 * lo - 2836 * hi);
        if (word < 0)
            word += 2147483647;
        s.words[i] = word;
    }
    s.front = kSeparation;
    s.rear = 0;
    for (int i = 0; i < kWarmUp; i++)
        draw(s);
    return s;
}

} // namespace

void shared_srand(unsigned seed)
{
    const SEQUENCE fresh = make_sequence(seed);
    for (int i = 0; i < kWords; i++)
        store_shared(sequence.words[i], fresh.words[i]);
    store_shared(sequence.front, fresh.front);
    store_shared(sequence.rear, fresh.rear);
}

int shared_rand() { return draw(sequence); }
