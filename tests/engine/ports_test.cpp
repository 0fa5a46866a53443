/*
 * Checks the ports that wire modules together: an input holds a pointer to its producer's value,
 * while gates and sync pulses move on by one step for each evolue().
 */
#include <gtest/gtest.h>

#include "engine/ports.h"

TEST(Ports, InputFromNullProducerIsUnconnected)
{
    INPUT in(nullptr);
    EXPECT_EQ(in.source, nullptr);
    OUTPUT producer;
    producer.value = 0.25f;
    INPUT connected(&producer);
    ASSERT_NE(connected.source, nullptr);
    EXPECT_EQ(*connected.source, 0.25f);
}

TEST(Ports, TrigOnOpenGateKeepsItOnAndRestartsTime)
{
    OUTPUT_GATE gate(0);
    gate.TRIG();
    gate.evolue();
    gate.evolue();
    EXPECT_EQ(gate.elapsed, 2.0f);
    // Two steps have brought elapsed to 2; triggering again sets it back to 0 without closing the
    // gate.
    gate.TRIG();
    EXPECT_EQ(gate.gate, 1);
    EXPECT_EQ(gate.elapsed, 0.0f);
    gate.UNTRIG();
    EXPECT_EQ(gate.gate, 0);
}

TEST(Ports, SyncRequestPulsesForExactlyOneStep)
{
    OUTPUT_SYNC sync(7);
    EXPECT_EQ(sync.pending, 0);
    EXPECT_EQ(sync.pulse, 0);
    sync.pending = 1;
    sync.evolue();
    EXPECT_EQ(sync.pulse, 1);
    sync.evolue();
    EXPECT_EQ(sync.pulse, 0);
}

TEST(Ports, InputsCatalogueRunsInReverseOrder)
{
    INPUTS inputs;
    // Each new input goes in at the front, so the last one added is listed first.
    inputs.add_input("A", nullptr);
    inputs.add_input("B", nullptr);
    EXPECT_STREQ(inputs.names.front(), "B");
    EXPECT_STREQ(inputs.names.back(), "A");
}
