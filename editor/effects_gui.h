// Patch editor: the panels of the effects: the vowel filter, the phaser and the delay.
#pragma once

#include "editor/panel_kit.h"

// The knobs' ranges: the vowel filter's and the delay's as the patch file bounds them, the phaser's sweep
// from a slow drift to a fast warble and over the audible band.
constexpr double kLowestRate = 0.01, kHighestRate = 20.0;
constexpr double kLowestSweep = 10.0, kHighestSweep = 22050.0;
constexpr float kMostPhaserFeedback = 0.99f;
// Drag steps per unit: a vowel every 20, a level in hundredths.
constexpr float kVowelSteps = 20.0f;
constexpr float kLevelSteps = 100.0f;

class FORMANT_PCF;
class PHASER;
class SFX_DELAY;

class FORMANT_VCF_GUI : public OBJET {
public:
    FORMANT_VCF_GUI(FORMANT_PCF* module, int x, int y, const char* name);
    int evolue() override;
    FORMANT_PCF* module;

private:
    void refresh();
};

class PHASER_GUI : public OBJET {
public:
    PHASER_GUI(PHASER* module, int x, int y, const char* name);
    int evolue() override;
    PHASER* module;

private:
    void refresh();
};

class DELAY_GUI : public OBJET {
public:
    DELAY_GUI(SFX_DELAY* module, int x, int y, const char* name);
    int evolue() override;
    SFX_DELAY* module;

private:
    void refresh();
};

// One drag step on a grid of 1/steps units, kept within low to high.
float grid_step(float v, bool up, float steps, float low, float high);
// The vowel a vowel number plays: a, e, i, o or u, as the filter truncates and bounds it.
char vowel_letter(float vowel);
// A knob's step on a scale of decades: a tenth of the decade the value is in (440 moves by 10, 1600 by 100),
// kept on that grid and within low to high; down from a decade's first value takes the lower decade's step.
double decade_step(double v, bool up, double low, double high);
