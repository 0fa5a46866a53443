/*
 * Drives buttons, sliders and labels the way a frame loop would and checks the state they end up
 * in. The send helper queues input on a widget, and a later evolue empties the queue, updates
 * fields such as pressed, touched, state or angle, and chooses the button's picture. Tests
 * therefore queue first, call evolue, and only then read the fields. Labels get no messages here:
 * evolue works out their dimensions from the caption and the size.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/zeb_widgets.h"

namespace {

// The order is fixed: send uses these values as indexes into its table of texts.
enum Step { kDown, kUp, kIn, kOut, kSldDown, kSldUp };

void send(MSG_RESPONDER& widget, SPRITE* target, Step step)
{
    // The first two entries only fill the places of the mouse steps, which are sent as events and
    // not as texts.
    static const char* const texts[] = {"", "", "TOUCH_IN", "TOUCH_OUT", "SLD_DOWN", "SLD_UP"};
    const MESSAGE m = step == kDown  ? event_message(SDL_MOUSEBUTTONDOWN, target)
                      : step == kUp ? event_message(SDL_MOUSEBUTTONUP, target)
                                    : text_message(texts[step], target);
    // The message is a local that ends with this call, while evolue runs later, so a queue that
    // kept the pointer would read a dead object.
    widget.ajoute_message(&m);
}

} // namespace

TEST(Widgets, ButtonMessagesOfOneFrameGiveStateAndPicture)
{
    // The state flips on release: a press alone leaves it at 0 with pressed at 1. While the button
    // is touched, its touch picture hides the state's, so in, down, up ends in state 1 but still
    // shows LIT.
    const struct {
        const char* touch;
        std::vector<Step> steps;
        int state, pressed, touched;
        const char* picture;
    } cases[] = {
        {"LIT", {kDown, kUp}, 1, 0, 0, "ON"},             // press and release in one frame
        {"LIT", {kDown, kUp, kDown, kUp}, 0, 0, 0, "OFF"},
        {"LIT", {kDown}, 0, 1, 0, "OFF"},
        {"LIT", {kIn}, 0, 0, 1, "LIT"},
        {"0", {kIn}, 0, 0, 1, "OFF"},                      // no touch picture: the state's picture
        {"LIT", {kIn, kOut}, 0, 0, 0, "OFF"},             // oldest first
        {"LIT", {kOut, kIn}, 0, 0, 1, "LIT"},
        {"LIT", {kIn, kDown, kUp}, 1, 0, 1, "LIT"},
        {"LIT", {kSldDown}, 0, 0, 0, "OFF"},              // not a button's word
    };
    for (const auto& c : cases) {
        BUTTON b("B", "ON", c.touch, "OFF", nullptr);
        EXPECT_EQ(std::string(b.sprite_NAME), "OFF");
        for (Step s : c.steps)
            send(b, &b, s);
        b.evolue();
        EXPECT_TRUE(b.messages.empty());
        EXPECT_EQ(b.state, c.state) << c.steps.size();
        EXPECT_EQ(b.pressed, c.pressed) << c.steps.size();
        EXPECT_EQ(b.touched, c.touched) << c.steps.size();
        EXPECT_EQ(std::string(b.sprite_NAME), c.picture) << c.steps.size();
    }
}

TEST(Widgets, ButtonWithoutMessagesKeepsItsPicture)
{
    BUTTON b("B", "ON", "0", "OFF", nullptr);
    // Setting the field does not change the picture, which is chosen again when a message is
    // handled; ON therefore appears only after kIn.
    b.state = 1;
    b.evolue();
    EXPECT_EQ(std::string(b.sprite_NAME), "OFF");
    send(b, &b, kIn);
    b.evolue();
    EXPECT_EQ(std::string(b.sprite_NAME), "ON");
}

TEST(Widgets, ButtonMasksAreGivenOrDerivedFromTheOnPicture)
{
    // Without a given mask, the on picture's name is cut at its last underscore and _MASK is
    // added. With no underscore, or with nothing before it, the mask name stays empty.
    const struct {
        const char* on;
        const char* mask;
        const char* expected;
    } cases[] = {{"VCO_PLAY_ON", nullptr, "VCO_PLAY_MASK"}, {"VCO_PLAY", nullptr, "VCO_MASK"},
                 {"PLAY", nullptr, ""},                     {"_PLAY", nullptr, ""},
                 {"VCO_PLAY", "OWN", "OWN"}};
    for (const auto& c : cases)
        EXPECT_EQ(std::string(BUTTON("B", c.on, "0", "OFF", c.mask).MASK_NAME), c.expected) << c.on;
    // A slider adds _MASK to the whole picture name, so no underscore is needed.
    EXPECT_EQ(std::string(SLIDER("S", "KNOB").MASK_NAME), "KNOB_MASK");
}

TEST(Widgets, SliderTurnsOneStepPerMessage)
{
    SLIDER s("S", "KNOB");
    s.angle = 10;
    s.changed = s.dirty = 0;
    // Three steps down and one up move the angle by +3 - 1, from 10 to 12; the touch and the press
    // between them leave it alone.
    for (Step step : {kSldDown, kSldDown, kIn, kSldDown, kDown, kSldUp})
        send(s, &s, step);
    s.evolue();
    EXPECT_EQ(s.angle, 12);
    EXPECT_EQ(s.touched, 1);
    EXPECT_EQ(s.pressed, 1);
    EXPECT_EQ(s.changed, 1);
    send(s, &s, kUp);
    s.evolue();
    EXPECT_EQ(s.pressed, 0);
    EXPECT_TRUE(s.messages.empty());
}

TEST(Widgets, LabelSizeFontAndPlace)
{
    const struct {
        int font, size;
        int kept_font, kept_size;
    } cases[] = {{3, 12, 3, 12},  {11, 12, 0, 12}, {10, 23, 10, 23}, {0, 24, 0, 10}, {0, 30, 0, 10},
                 // A resource file may hold any size: the width is still the whole product.
                 {0, -1739835946, 0, -1739835946}};
    for (const auto& c : cases) {
        LABEL l("0123456789", 40, 100, 50, 50, c.font, c.size, 0xFF8000);
        EXPECT_EQ(l.font, c.kept_font);
        EXPECT_EQ(l.size, c.kept_size);
        EXPECT_EQ(l.x, 40);
        // The vertical coordinate is turned over: 100 is stored as 647.
        EXPECT_EQ(l.y, 747 - 100);
        l.evolue();
        // A character is half the size wide, so ten at size 12 take 60. 10LL keeps the product in
        // 64 bits, because ten times the large negative size does not fit in 32.
        EXPECT_EQ(l.w, static_cast<float>(10LL * c.kept_size / 2));
        EXPECT_EQ(l.h, c.kept_size);
    }
    LABEL l("CUT_OFF", 0, 0, 0, 0, 0, 12, 0);
    l.evolue();
    l.evolue();  // the sprite part follows the new size once
    l.changed = 0;
    l.evolue();
    EXPECT_EQ(l.changed, 0);  // nothing new to show
    l.colour = 0xFF;
    l.evolue();
    EXPECT_EQ(l.changed, 1);
    EXPECT_EQ(l.last_colour, 0xFFu);
    // Changing the caption in place is enough, since evolue measures it again: 6 * 12 / 2 = 36.
    std::snprintf(l.caption, sizeof l.caption, "%s", "LONGER");
    l.evolue();
    EXPECT_EQ(l.w, 36);
}

TEST(Widgets, MessageTextsAreCutToTheirField)
{
    const std::string long_text(1000, 'x');
    const MESSAGE m = text_message(long_text.c_str(), nullptr);
    EXPECT_EQ(std::string(m.text), std::string(639, 'x'));
    EXPECT_EQ(std::string(text_message(nullptr, nullptr).text), "");
}
