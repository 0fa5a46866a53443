// Graphics toolkit: panels, sprites that own child sprites and widgets laid out by resource files.
#pragma once

#include <SDL.h>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "gfx/zeb_widgets.h"

constexpr int kPanelNameSize = 800;

// Ordered front to back; the panel owns its children.
using ChildList = std::deque<std::unique_ptr<SPRITE>>;

// The pointer's last position, kept by the editor's event pump.
extern int mouse_x;
extern int mouse_y;

// A port of the panel's module, shown as a jack hung outside the panel's left edge (an input) or its right
// edge (an output), on a row of its own from the panel's top, so that it covers no caption or control.
struct PANEL_JACK {
    std::string name;  // JACK_ and the port's word: JACK_MOD_FREQ, JACK_CHANNEL_07, JACK_GATE_OUT
    bool input;
    int row;
};

// Rows a panel's jacks may take on one edge.
constexpr int kJackRows = 32;

class OBJET : public SPRITE {
public:
    OBJET(int x, int y, const char* name);

    int evolue() override;
    virtual int toggle_view_mode(int mode);
    virtual void Draw_Scene(SDL_Surface* target, int full);

    int ajoute_message(const MESSAGE& m);
    int load_RC(const char* path);
    int view_RC(const char* path);
    SPRITE* get_SPRITE_by_name(const char* short_name) const;
    SPRITE* get_BUTTON_by_name(const char* short_name) const;
    SPRITE* get_pointed_object();
    int get_nr_object(const SPRITE* s) const;
    int toggle_all_draw_flag(int v);
    void calcule_lasurfaceoccupee();
    SPRITE* Draw_Shadow();
    void Draw_Scene_into_buffer(SDL_Surface* s);
    // Puts a child at the front of the current list (drawn first, found last) and returns it.
    SPRITE* ajoute_en_entree(std::unique_ptr<SPRITE> child);

    float width;
    float height;
    int colour = 0;  // black unless the resource file gives a COLOR
    char name[kPanelNameSize] = {};
    char RC_path[kPanelNameSize] = {};
    int view_mode = 1;
    std::deque<MESSAGE> messages;  // new ones at the front
    ChildList children;
    ChildList back_children;
    ChildList third_children;
    ChildList* current = &children;
    std::vector<PANEL_JACK> jacks;  // the resource files' JACK records, in their order

private:
    // Draws a background child at the panel's place, at half size in the reduced view, and puts it back.
    void blit_background(SPRITE& picture);
};
