// Every display of a type shows what the engine does with that number, and clicks reach every type both ways.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "editor/sound_gui.h"
#include "editor/values_gui.h"
#include "engine/mixer_values.h"
#include "engine/pcf.h"
#include "engine/sampler.h"
#include "engine/shared_rand.h"
#include "engine/vco.h"
#include "panel_fixture.h"

namespace {

constexpr double kRate = 44100.0;

// The filter's gain at a frequency: output over input level of a settled sine, nothing added after it.
double filter_gain(int type, double hz)
{
    OUTPUT input;
    PCF pcf;
    pcf.INPUT::source = &input.value;
    pcf.bypass = 0;
    pcf.type = type;
    pcf.hicut = 1000;
    pcf.q = 1.0f;
    pcf.gain = 6.0f;
    pcf.amount = 0.0f;
    double in = 0, out = 0;
    for (int i = 0; i < 8820; i++) {
        input.value = static_cast<float>(0.25 * std::sin(2 * M_PI * hz * i / kRate));
        pcf.evolue();
        if (i >= 4410) {
            in += input.value * input.value;
            out += pcf.value * pcf.value;
        }
    }
    return std::sqrt(out / in);
}

// The response a listener hears, from the gains well below, at and well above the 1 kHz cut-off.
std::string heard_response(int type)
{
    const double lo = filter_gain(type, 50), mid = filter_gain(type, 1000), hi = filter_gain(type, 15000);
    const auto unity = [](double g) { return g > 0.85 && g < 1.2; };
    if (unity(lo) && unity(mid) && unity(hi))
        return "PASS";
    if (mid > 1.5 && unity(lo) && unity(hi))
        return "PEAKING";
    if (lo > 1.5 && unity(hi))
        return "LOWSHELF";
    if (hi > 1.5 && unity(lo))
        return "HIGHSHELF";
    if (mid < 0.3 * std::min(lo, hi))
        return "NOTCH";
    if (mid > 3 * std::max(lo, hi))
        return "BANDPASS";
    if (lo > 5 * hi)
        return "LOWPASS";
    if (hi > 5 * lo)
        return "HIGHPASS";
    return "unknown";
}

// The shape of an oscillator's output, as its picture should show it.
std::string heard_wave(int type)
{
    // The noises draw from the shared sequence: from a seed of its own, whatever ran before.
    shared_srand(1);
    VCO vco(0.5f, 441.0f, static_cast<type_generateur>(type));
    std::vector<double> s;
    for (int i = 0; i < 800; i++) {
        vco.evolue();
        // The first period starts from the oscillator's initial phase: left out.
        if (i >= 200)
            s.push_back(vco.value);
    }
    double peak = 0;
    for (double v : s)
        peak = std::max(peak, std::fabs(v));
    if (peak == 0)
        return "DISP_NONE";
    // The shortest lag at which the output repeats itself; none for noise.
    int period = 0;
    for (int lag = 20; lag <= 300 && !period; lag++) {
        double apart = 0;
        for (int i = lag; i < 600; i++)
            apart = std::max(apart, std::fabs(s[i] - s[i - lag]));
        if (apart < 0.02)
            period = lag;
    }
    if (!period)
        return "DISP_NOISE";
    // A sine fitted at one or two cycles a period (a period of whole samples may hold two of the sine's).
    double residue = 1e9;
    for (int cycles = 1; cycles <= 2; cycles++) {
        const auto w = [period, cycles](int i) { return 2 * M_PI * cycles * i / period; };
        double fit_s = 0, fit_c = 0, worst = 0;
        for (int i = 0; i < 2 * period; i++) {
            fit_s += s[i] * std::sin(w(i)) / period;
            fit_c += s[i] * std::cos(w(i)) / period;
        }
        for (int i = 0; i < 2 * period; i++)
            worst = std::max(worst, std::fabs(s[i] - fit_s * std::sin(w(i)) - fit_c * std::cos(w(i))));
        residue = std::min(residue, worst);
    }
    double jumps = 0, high = 0;
    for (int i = 0; i < 2 * period; i++) {
        if (i > 0 && std::fabs(s[i] - s[i - 1]) > 0.5)
            jumps++;
        high += s[i] > 0;
    }
    if (residue < 0.05)
        return "DISP_SIN";
    const std::set<double> levels(s.begin(), s.end());
    if (levels.size() <= 2)
        return std::fabs(high / (2 * period) - 0.5) < 0.05 ? "DISP_SQR" : "DISP_PULSE";
    return jumps > 0 ? "DISP_SAW" : "DISP_TRI";
}

} // namespace

TEST(TypeDisplays, TheFilterShowsTheResponseItPlays)
{
    // -1 and 8 are outside the table: the engine plays them as peaking and pass.
    for (int type = -1; type <= 8; type++) {
        const std::string heard = heard_response(type);
        PCF pcf;
        pcf.type = type;
        VCF_GUI panel(&pcf, 0, 0, "0");
        EXPECT_EQ(picture(panel, "AFFICHAGE_TYPE_FILTRE"), "DISP_FILTRE_" + heard) << "TYPE=" << type;
        EXPECT_EQ(caption(panel, "LABEL_TYPE"), heard) << "TYPE=" << type;
    }
}

TEST(TypeDisplays, TheOscillatorShowsTheWaveItPlays)
{
    for (int type = 0; type <= 10; type++) {
        const std::string heard = heard_wave(type);
        VCO vco(0.5f, 441.0f, static_cast<type_generateur>(type));
        VCO_GUI panel(&vco, 0, 0, "0");
        const std::string shown = picture(panel, "AFFICHAGE_TYPE_ONDE");
        EXPECT_EQ(shown.substr(0, heard.size()), heard) << "TYPE=" << type << " shows " << shown;
    }
}

TEST(TypeDisplays, TheOperationShowsWhatItComputes)
{
    // What each word shown promises, a being IN2, b IN1 and c IN_IF.
    const std::map<std::string, std::function<float(float, float, float)>> meaning = {
        {"addition", [](float a, float b, float) { return a + b; }},
        {"soustraction", [](float a, float b, float) { return a - b; }},
        {"division", [](float a, float b, float) { return a / b; }},
        {"multiplication", [](float a, float b, float) { return a * b; }},
        {"and", [](float a, float b, float) { return static_cast<float>(int(a) & int(b)); }},
        {"a&1 if b=0", [](float a, float b, float) { return b == 0 ? static_cast<float>(int(a) & 1) : 0.0f; }},
        {"or", [](float a, float b, float) { return static_cast<float>(int(a) | int(b)); }},
        {"a|1 if b=0", [](float a, float b, float) { return static_cast<float>(b == 0 ? int(a) | 1 : int(a)); }},
        {"not", [](float a, float, float) { return a == 0 ? 1.0f : 0.0f; }},
        {"a||b", [](float a, float b, float) { return int(a) != 0 || int(b) != 0 ? 1.0f : 0.0f; }},
        {"==", [](float a, float b, float) { return a == b ? 1.0f : 0.0f; }},
        {"!=", [](float a, float b, float) { return a != b ? 1.0f : 0.0f; }},
        {">", [](float a, float b, float) { return a > b ? 1.0f : 0.0f; }},
        {"<", [](float a, float b, float) { return a < b ? 1.0f : 0.0f; }},
        {">=", [](float a, float b, float) { return a >= b ? 1.0f : 0.0f; }},
        {"<=", [](float a, float b, float) { return a <= b ? 1.0f : 0.0f; }},
        {"Switch", [](float a, float b, float c) { return c != 0 ? a : b; }},
    };
    const float inputs[][3] = {{6.7f, 3.2f, 0}, {5, 0, 1}, {0, 4, 0}, {2, 2, 1}, {-3, 7, 0}, {8, 0, 0}};
    for (int code = 1; code <= 17; code++) {
        BASIC_OPERATION operation;
        operation.type = code;
        BASIC_OPERATION_GUI panel(&operation, 0, 0, "0");
        const std::string word = caption(panel, "LABEL_OPERATION");
        ASSERT_TRUE(meaning.count(word)) << "code " << code << " shows " << word;
        char code_picture[32];
        std::snprintf(code_picture, sizeof code_picture, "DISP_OPERATION_%02d", code);
        EXPECT_EQ(picture(panel, "TYPE"), code_picture);
        for (const auto& in : inputs) {
            OUTPUT a, b, c;
            a.value = in[0];
            b.value = in[1];
            c.value = in[2];
            bind_input(operation.in2, &a);
            bind_input(operation.in1, &b);
            bind_input(operation.in_if, &c);
            operation.evolue();
            EXPECT_EQ(operation.value, meaning.at(word)(in[0], in[1], in[2])) << word << " " << in[0] << ", " << in[1];
        }
    }
}

TEST(TypeDisplays, ClicksReachEveryTypeBothWays)
{
    VCO vco;
    PCF pcf;
    SAMPLER sampler;
    BASIC_OPERATION operation;
    const struct {
        std::function<std::unique_ptr<OBJET>()> make;
        const char* display;
        int* type;
        int first, last;
    } cycles[] = {
        {[&] { return std::make_unique<VCF_GUI>(&pcf, 0, 0, "0"); }, "AFFICHAGE_TYPE_FILTRE", &pcf.type, 0, 7},
        {[&] { return std::make_unique<VCO_GUI>(&vco, 0, 0, "0"); }, "AFFICHAGE_TYPE_ONDE", &vco.type, 1, 9},
        {[&] { return std::make_unique<BASIC_OPERATION_GUI>(&operation, 0, 0, "0"); }, "TYPE", &operation.type, 1,
         17},
        {[&] { return std::make_unique<SAMPLER_GUI>(&sampler, 0, 0, "0"); }, "AFFICHAGE_TYPE_LOOP",
         &sampler.play_mode, 0, 3},
    };
    for (const auto& c : cycles) {
        *c.type = c.first;
        std::unique_ptr<OBJET> panel = c.make();
        const int count = c.last - c.first + 1;
        // Left click and wheel up go on, right click and wheel down go back, each wrapping round.
        for (const auto& [buttons, step] : {std::pair{std::vector<int>{1, 4}, 1}, std::pair{std::vector<int>{5, 3}, -1}})
            for (int button : buttons) {
                std::set<std::string> pictures;
                for (int k = 0; k < count; k++) {
                    const int before = *c.type;
                    click(*panel, c.display, button);
                    const int expected = c.first + ((before - c.first + step) % count + count) % count;
                    EXPECT_EQ(*c.type, expected) << c.display << " button " << button;
                    pictures.insert(picture(*panel, c.display));
                }
                EXPECT_EQ(*c.type, c.first) << c.display << " button " << button;
                EXPECT_EQ(static_cast<int>(pictures.size()), count) << c.display << " button " << button;
            }
    }
}
