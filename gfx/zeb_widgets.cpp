/*
 * Turns queued messages into the state, picture, angle or text that each widget shows. A message
 * is copied into a widget's queue, and the next evolue of a button or slider empties that queue,
 * updates its flags and value, then runs SPRITE::evolue. Labels react to changes of their own
 * caption and colour instead, measuring in evolue and drawing through OpenGL in blit.
 */
#include "gfx/zeb_widgets.h"

#include <GL/gl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gfx/font_engine.h"

namespace {

// Finds the word anywhere in the text, so a longer message holding TOUCH_IN also counts; pointer
// messages never match.
bool says(const MESSAGE& m, const char* word) { return m.kind == 0 && std::strstr(m.text, word) != nullptr; }

// The mask a button derives from its on picture: VCO_PLAY_ON gives VCO_PLAY_MASK, VCO_PLAY gives VCO_MASK.
void derive_mask(char (&mask)[kNameSize], const char* on_image)
{
    const char* last = std::strrchr(on_image, '_');
    // With no underscore, or only a leading one, there is no stem to keep and the mask is left as
    // it was.
    if (!last || last == on_image)
        return;
    // The + 1 keeps the underscore: in VCO_PLAY_ON it stands at index 8, so 9 characters are
    // copied before MASK.
    std::snprintf(mask, kNameSize, "%.*sMASK", static_cast<int>(last - on_image + 1), on_image);
}

} // namespace

MESSAGE::MESSAGE(int kind, SDL_Event event, const char* text, SPRITE* target) : kind(kind), event(event), target(target)
{
    copy_name(this->text, text);
}

MESSAGE text_message(const char* text, SPRITE* target)
{
    SDL_Event none{};
    return MESSAGE(0, none, text, target);
}

MESSAGE event_message(Uint8 type, SPRITE* target)
{
    SDL_Event event{};
    event.type = type;
    return MESSAGE(1, event, nullptr, target);
}

int MSG_RESPONDER::ajoute_message(const MESSAGE* m)
{
    // The queue owns a copy, so the caller's message may be a temporary.
    messages.push_front(std::make_unique<MESSAGE>(*m));
    return 1;
}

void MSG_RESPONDER::press_and_touch(SPRITE& widget, const MESSAGE& m)
{
    if (m.kind == 1 && m.event.type == SDL_MOUSEBUTTONDOWN)
        widget.pressed = 1;
    if (m.kind == 1 && m.event.type == SDL_MOUSEBUTTONUP)
        widget.pressed = 0;
    if (says(m, "TOUCH_IN"))
        widget.touched = 1;
    if (says(m, "TOUCH_OUT"))
        widget.touched = 0;
}

BUTTON::BUTTON(const char* name, const char* on, const char* touch, const char* off, const char* mask)
    : SPRITE("IMG_001", 100, 100, 0, 0, 0, 1.0f, 0, 0)
{
    set_NAME(name);
    copy_name(touch_image, touch);
    copy_name(off_image, off);
    copy_name(on_image, on);
    copy_name(sprite_NAME, on);
    // The off picture comes first because state starts at 0.
    set_sprite_NAME(off_image);
    if (mask)
        copy_name(MASK_NAME, mask);
    else
        derive_mask(MASK_NAME, on_image);
    evolue();
}

int BUTTON::evolue()
{
    const int taken = take_messages([this](const MESSAGE& m) {
        press_and_touch(*this, m);
        // Toggles on release, not on press; two releases taken in one call cancel out, 0 to 1 to
        // 0.
        if (m.kind == 1 && m.event.type == SDL_MOUSEBUTTONUP)
            state = std::abs(1 - state);
    });
    // Pictures are chosen again only after a message, so a state set from outside shows at the
    // next one.
    if (taken) {
        set_sprite_NAME(state == 0 ? off_image : on_image);
        // Hover wins over the on and off pictures, hence the test after them.
        if (touched && touch_image[0] != '0')
            set_sprite_NAME(touch_image);
    }
    SPRITE::evolue();
    return 0;
}

void BUTTON::affiche()
{
    std::printf("BUTTON : ");
    SPRITE::affiche();
    std::printf("\n\t STATE[%d]\r\n", state);
}

SLIDER::SLIDER(const char* name, const char* image) : SPRITE("IMG_001", 100, 100, 0, 0, 0, 1.0f, 0, 0)
{
    set_NAME(name);
    set_sprite_NAME(image);
    // An image called KNOB gets the mask KNOB_MASK.
    std::snprintf(MASK_NAME, sizeof MASK_NAME, "%s_MASK", image);
    evolue();
}

int SLIDER::evolue()
{
    take_messages([this](const MESSAGE& m) {
        press_and_touch(*this, m);
        if (says(m, "SLD_DOWN"))
            angle++;
        if (says(m, "SLD_UP"))
            angle--;
    });
    SPRITE::evolue();
    return 0;
}

void SLIDER::affiche()
{
    std::printf("SLIDER : ");
    SPRITE::affiche();
    std::printf("\n\t STATE[%d]\r\n", angle);
}

// The two unnamed sizes are ignored, as evolue measures the text. A font above 10 falls back to 0,
// and a size of 24 or more becomes 10, while 23 is kept.
LABEL::LABEL(const char* text, int x, int y, int, int, int font, int size, int colour)
    : SPRITE("IMG_001", 100, 100, 0, 0, 0, 1.0f, 0, 0), font(font > 10 ? 0 : font),
      colour(static_cast<std::uint32_t>(colour)), size(size >= 24 ? 10 : size)
{
    changed = 1;
    copy_name(caption, text);
    BASE::setxyz(static_cast<float>(x), static_cast<float>(kLabelBaseline - y), 0);
}

int LABEL::evolue()
{
    SPRITE::evolue();
    if (std::strcmp(caption, last_caption) != 0 || colour != last_colour) {
        copy_name(last_caption, caption);
        last_colour = colour;
        changed = 1;
        // A resource file may give any size, so the product is taken in 64 bits.
        w = static_cast<float>(static_cast<long long>(std::strlen(caption)) * size / 2);
        h = static_cast<float>(size);
    }
    return 0;
}

void LABEL::blit(SDL_Surface*)
{
    const int r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
    glColor3f(static_cast<float>(r) / 255, static_cast<float>(g) / 255, static_cast<float>(b) / 255);
    // A y of 647 gives row 115 from the bottom. The caption goes through %s so that a percent sign
    // in it prints as itself.
    freetype::print(FONTS.get_Font(font, size), x, kLabelTextRow - y, "%s", caption);
    changed = 1;
    // The drawing colour is OpenGL state that outlasts this call; white keeps the label's colour
    // from tinting what is drawn next.
    glColor3f(1, 1, 1);
}

void LABEL::affiche()
{
    std::printf("LABEL:\n-------\n");
    std::printf("NAME[%16s] XYWH[%3d-%3d-%3d-%3d] Zoom=%4.4f Angle=%4.4f\n", NAME, static_cast<int>(x),
                static_cast<int>(y), static_cast<int>(w), static_cast<int>(h), static_cast<double>(zoom),
                static_cast<double>(angle));
    std::printf("Font Nr=%3d Size=%3d Col=%08x Col2=%08x\n", font, size, colour, colour2);
    std::printf("CAPTION [%s]\n,", caption);
    std::printf("--------------------------------------------------------------\n");
}
