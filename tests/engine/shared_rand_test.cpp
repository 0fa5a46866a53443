// The noises' generator against the C library's rand(): the same numbers for the same seeds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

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

TEST(SharedRand, FillingDrawsWhatSingleDrawsWould)
{
    std::srand(5);
    shared_srand(5);
    // Runs shorter and longer than the generator's batches, between single draws.
    for (int n : {1, 30, 31, 255, 256, 257, 1000, 0, 4097}) {
        std::vector<int> filled(n);
        shared_rand_fill(filled.data(), n);
        for (int i = 0; i < n; i++)
            ASSERT_EQ(filled[i], std::rand()) << "run of " << n << ", draw " << i;
        ASSERT_EQ(shared_rand(), std::rand()) << "after a run of " << n;
    }
}
