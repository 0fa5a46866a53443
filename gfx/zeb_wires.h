// Graphics toolkit: wires, the sagging cables with a plug at each end drawn between two panels' ports.
#pragma once

#include <SDL.h>
#include <memory>
#include <vector>

#include "gfx/zeb_draw.h"
#include "gfx/zeb_panel.h"

class CORDE {
public:
    CORDE(int x1, int y1, int x2, int y2, int colour) : x1(x1), y1(y1), x2(x2), y2(y2), colour(colour) {}
    void blit(SDL_Surface* target, int lowest = kNoLowestRow) const;
    void clear(SDL_Surface*, SDL_Surface*) {}

    int x1, y1, x2, y2;
    int colour;
};

class LINK {
public:
    LINK(OBJET* objet_source, OBJET* objet_cible, SPRITE* port_source, SPRITE* port_cible, int colour);
    void set(OBJET* objet_source, OBJET* objet_cible, SPRITE* port_source, SPRITE* port_cible, int colour);
    void sprite_fiche_source_toggle(int plug, int unplug);
    void sprite_fiche_cible_toggle(int plug, int unplug);
    void blit(SDL_Surface* target);
    // The two halves of blit, for a scene that lays its panels between the cables and the plugs.
    void draw_cable(int lowest = kNoLowestRow);
    void draw_plugs();
    int evolue() { return 0; }
    void affiche() {}

    CORDE corde;
    SPRITE fiche_source;
    SPRITE fiche_cible;
    OBJET* objet_source = nullptr;
    OBJET* objet_cible = nullptr;
    SPRITE* port_source = nullptr;
    SPRITE* port_cible = nullptr;
};

// The editor's wires.
extern std::vector<std::unique_ptr<LINK>> liens;
