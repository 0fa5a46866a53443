#include <gtest/gtest.h>

#include <vector>

#include "editor/panel_kit.h"

namespace {

// Applies n steps of a rule.
float steps(float (*rule)(float), float v, int n)
{
    for (int i = 0; i < n; i++)
        v = rule(v);
    return v;
}

} // namespace

TEST(StepRules, FineVolumeAndSpeedRulesStepFromTheHighestRangeDown)
{
    const struct {
        const char* what;
        float (*rule)(float);
        float start;
        int n;
        float expected;
    } cases[] = {
        {"fine up from 50", fine_step_up, 50.0f, 1, 51.0f},
        {"fine down from 50 crosses into the next range", fine_step_down, 50.0f, 1, 48.5f},
        {"fine down from 1", fine_step_down, 1.0f, 1, 1.0f - 0.0125f - 0.00625f},
        {"fine up from 49.5 moves once", fine_step_up, 49.5f, 1, 50.0f},
        
        {"fine down to the floor", fine_step_down, 0.0005f, 1, 0.001f},
        {"fine up from near zero", fine_step_up, 0.0005f, 1, 0.0005f + 0.003125f},
        {"fine up from 0.1f counts as above 0.1", fine_step_up, 0.1f, 1, 0.1f + 0.00625f},
        {"fine down from 0.1f counts as above 0.1", fine_step_down, 0.1f, 1, 0.1f - 0.00625f - 0.003125f},
        {"fine up stops at 22050", fine_step_up, 22050.0f, 1, 22050.0f},
        {"volume up from 1", volume_step_up, 1.0f, 1, 1.0f + 0.0125f},
        {"volume down to silence", volume_step_down, 0.005f, 1, 0.0f},
        {"volume up from silence", volume_step_up, 0.0f, 1, 0.01f},
        {"volume up from 0.1 inclusive", volume_step_up, 0.1f, 1, 0.1f + 0.00625f},
        {"volume down from 0.011", volume_step_down, 0.011f, 1, 0.0f},
        {"speed down through zero", speed_step_down, 0.0f, 1, -0.003125f},
        {"speed up from -0.5", speed_step_up, -0.5f, 1, -0.5f + 0.00625f + 0.003125f},
        {"speed up from 60", speed_step_up, 60.0f, 1, 61.0f + 0.003125f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(steps(c.rule, c.start, c.n), c.expected) << c.what;
    // 0.05 falls by 0.003125 a step until it is at or below 0.01, then stays.
    const float low = steps(fine_step_down, 0.05f, 100);
    EXPECT_NEAR(low, 0.05 - 13 * 0.003125, 1e-6);
    EXPECT_EQ(fine_step_down(low), low);
}

TEST(StepRules, PhaseStaysWithinOneTurnKeepingItsSign)
{
    float v = 0;
    for (int i = 0; i < 361; i++)
        v = phase_step(v, true);
    EXPECT_EQ(v, -1.0f);
    EXPECT_EQ(phase_step(359.0f, false), 0.0f);
    EXPECT_EQ(phase_step(10.7f, false), 11.0f);  // the integer part is kept
    EXPECT_EQ(phase_step(-359.0f, true), 0.0f);
}
