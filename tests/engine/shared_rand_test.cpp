// The noises' generator against the C library's rand(): the same numbers for the same seeds.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/shared_rand.h"

TEST(SharedRand, DrawsTheCLibrarySequenceForEverySeed)
{
    // 0 stands for 1 in both; seeds past 2^31 turn negative in the seeding arithmetic.
    for (unsigned seed : {0u, 1u, 2u, 7u, 12345u, 127773u, 2147483647u, 2147483648u, 4294967295u}) {
        std::srand(seed);
        shared_srand(seed);
        for (int i = 0; i < 1000000; i++)
            ASSERT_EQ(shared_rand(), std::rand()) << "seed " << seed << ", draw " << i;
    }
}
