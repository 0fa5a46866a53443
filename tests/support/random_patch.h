// Random patches: every module kind and key a patch file can hold, every port linked from the
// sources the patch reader accepts for it, one-frame-late reads (a module reading one stepped
// after it), sub-patches, samples of Sounds/ and sequencers with partitions. The same choices
// make the same patch, so two copies can be rendered two ways and compared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>

#include "engine/generator.h"
#include "engine/seed_clock.h"

// Where the maker's choices come from: a seeded generator's words, or a fuzzer's bytes.
using PATCH_CHOICES = std::function<std::uint32_t()>;

// Words of a Mersenne twister seeded with `seed`.
class SEEDED_CHOICES {
public:
    explicit SEEDED_CHOICES(unsigned seed) : random(seed) {}
    std::uint32_t operator()() { return static_cast<std::uint32_t>(random()); }

private:
    std::mt19937 random;
};

// Four bytes a word while they last, then zeros: a short input makes a small patch.
class BYTE_CHOICES {
public:
    BYTE_CHOICES(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}
    std::uint32_t operator()();

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
};

// Fills an empty patch from the choices. Its sequencers read `clock` as they are made, as a
// loaded patch's do.
void make_random_patch(GENERATOR& patch, const PATCH_CHOICES& choices, const SEED_CLOCK& clock);

// The patch that seed makes, its sequencers seeded from a render's clock at 0.
void make_random_patch(GENERATOR& patch, unsigned seed);
