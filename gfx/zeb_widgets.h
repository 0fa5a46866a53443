// Graphics toolkit: widgets, the sprites that react to queued messages (buttons, rotary sliders, labels).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "gfx/zeb_lib.h"

constexpr int kMessageTextSize = 640;
constexpr int kCaptionSize = 800;
// A label made with a y stands this row minus y from the top: 768 - 21 in a 768-pixel window.
constexpr int kLabelBaseline = 747;
// Label text prints bottom-up from this row minus y: its baseline lands 6 rows below the label's y
// (768 - 6 in a 768-pixel window), where the panel plates, drawn at their own y, leave room for it.
constexpr int kLabelTextRow = 762;

struct MESSAGE {
    MESSAGE(int kind, SDL_Event event, const char* text, SPRITE* target);

    int kind;  // 1 carries an SDL event, 0 a text
    SDL_Event event;
    char text[kMessageTextSize] = {};
    SPRITE* target;
};

// A named message (kind 0) with no event, as hover and drag steps are sent.
MESSAGE text_message(const char* text, SPRITE* target);
// A pointer message (kind 1) carrying only an event type.
MESSAGE event_message(Uint8 type, SPRITE* target);

class MSG_RESPONDER {
public:
    int ajoute_message(const MESSAGE* m);

    // New messages at the front, handled from the back: oldest first.
    std::deque<std::unique_ptr<MESSAGE>> messages;

protected:
    // Hands each queued message, oldest first, to act and frees it; returns how many there were.
    template <class F>
    int take_messages(F act)
    {
        int taken = 0;
        while (!messages.empty()) {
            std::unique_ptr<MESSAGE> m = std::move(messages.back());
            messages.pop_back();
            act(*m);
            taken++;
        }
        return taken;
    }
    // Press, release and hover, the part of the vocabulary buttons and sliders share.
    void press_and_touch(SPRITE& widget, const MESSAGE& m);
};

class BUTTON : public SPRITE, public MSG_RESPONDER {
public:
    BUTTON(const char* name, const char* on_image, const char* touch_image, const char* off_image, const char* mask);
    int evolue() override;
    void affiche() override;

    char on_image[kNameSize] = {};
    char touch_image[kNameSize] = {};  // a name beginning with '0' means none
    char off_image[kNameSize] = {};
    int state = 0;
};

// A knob: its value is the sprite's angle, turned one step per message.
class SLIDER : public SPRITE, public MSG_RESPONDER {
public:
    SLIDER(const char* name, const char* image);
    int evolue() override;
    void affiche() override;
    // Sliders are drawn as sprites.
    void blit(SDL_Surface*) {}
};

class LABEL : public SPRITE, public MSG_RESPONDER {
public:
    LABEL(const char* caption, int x, int y, int w, int h, int font, int size, int colour);
    int evolue() override;
    void affiche() override;
    void blit(SDL_Surface*);

    int font;
    std::uint32_t last_colour = 0;
    std::uint32_t colour;
    std::uint32_t colour2 = 0;
    char caption[kCaptionSize] = {};
    char last_caption[kCaptionSize] = {};
    int size;
    // The text the caption was shortened from to fit its room, so that the same text is not fitted again.
    std::string fitted_from;
};
