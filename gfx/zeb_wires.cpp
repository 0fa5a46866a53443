/*
 * Places and draws the cables between panel ports. LINK::set works out both cable ends from the
 * ports' centres and stores them in corde; drawing only reads those stored ends, so after a panel
 * moves set has to run again. The panels and ports are held by plain pointers and are not freed
 * here.
 */
#include "gfx/zeb_wires.h"

#include <cstdio>
#include <cstring>

#include "gfx/zeb_draw.h"

std::vector<std::unique_ptr<LINK>> liens;

namespace {

constexpr int kMagenta = 0xFF00FF;
// A wire still being dragged ends this far right of and below its source.
constexpr int kLooseEnd = 40;

void centre_of(const OBJET& panel, const SPRITE& port, int& cx, int& cy)
{
    // A port's position is relative to its panel. Panel x 100, port x 20 and width 15 give 127.5,
    // cut to 127.
    cx = static_cast<int>(panel.x + port.x + port.w / 2);
    cy = static_cast<int>(panel.y + port.y + port.h / 2);
}

void show(SPRITE& plug, const char* picture)
{
    plug.set_sprite_NAME(picture);
    std::snprintf(plug.MASK_NAME, sizeof plug.MASK_NAME, "%s_MASK", picture);
}

// Flips the picture first, then lets the flags force one; with both set, unplugged wins because it
// is tested last.
void toggle(SPRITE& plug, int plug_it, int unplug_it)
{
    show(plug, std::strcmp(plug.sprite_NAME, "FICHE_UNPLUG") == 0 ? "FICHE_PLUG" : "FICHE_UNPLUG");
    if (plug_it)
        show(plug, "FICHE_PLUG");
    if (unplug_it)
        show(plug, "FICHE_UNPLUG");
}

// Centres a plug on its cable end and draws it.
void draw_plug(SPRITE& plug, int cx, int cy)
{
    plug.x = static_cast<float>(cx) - plug.w / 2;
    plug.y = static_cast<float>(cy) - plug.h / 2;
    plug.changed = 1;
    plug.blit(nullptr);
}

} // namespace

void CORDE::blit(SDL_Surface* target, int lowest) const { draw_fil(target, x1, y1, x2, y2, colour, lowest); }

LINK::LINK(OBJET* source, OBJET* cible, SPRITE* from, SPRITE* to, int colour)
    : corde(0, 0, 0, 0, -1), fiche_source("IMG_001", 100, 100, 0, 0, 0, 1.0f, 0, 0),
      fiche_cible("IMG_001", 100, 100, 0, 0, 0, 1.0f, 0, 0)
{
    set(source, cible, from, to, colour);
    // The plugs are made again here because their places are known only once set has filled in
    // corde.
    fiche_source = SPRITE("FICHE_PLUG", corde.x1, corde.y1, 1, kMagenta, 0, 1.0f, 0, 0);
    fiche_cible = SPRITE("FICHE_PLUG", corde.x2, corde.y2, 1, kMagenta, 0, 1.0f, 0, 0);
    show(fiche_source, "FICHE_PLUG");
    show(fiche_cible, "FICHE_PLUG");
}

void LINK::set(OBJET* source, OBJET* cible, SPRITE* from, SPRITE* to, int colour)
{
    objet_source = source;
    objet_cible = cible;
    port_source = from;
    port_cible = to;
    // Cleared first, so that a wire with neither port starts at 0, 0 and not at its former place.
    corde.x1 = corde.y1 = 0;
    if (objet_source && port_source)
        centre_of(*objet_source, *port_source, corde.x1, corde.y1);
    else if (objet_cible && port_cible)
        centre_of(*objet_cible, *port_cible, corde.x1, corde.y1);
    if (objet_cible && port_cible) {
        centre_of(*objet_cible, *port_cible, corde.x2, corde.y2);
    } else {
        // A source centred at 127, 60 with no target ends at 167, 100.
        corde.x2 = corde.x1 + kLooseEnd;
        corde.y2 = corde.y1 + kLooseEnd;
    }
    corde.colour = colour;
}

void LINK::sprite_fiche_source_toggle(int plug, int unplug) { toggle(fiche_source, plug, unplug); }

void LINK::sprite_fiche_cible_toggle(int plug, int unplug) { toggle(fiche_cible, plug, unplug); }

void LINK::blit(SDL_Surface*)
{
    // The cable goes first so that the plugs cover its ends.
    draw_cable();
    draw_plugs();
}

void LINK::draw_cable(int lowest) { corde.blit(nullptr, lowest); }

void LINK::draw_plugs()
{
    // Both plugs are updated before draw_plug reads their width and height to centre them.
    fiche_source.evolue();
    fiche_cible.evolue();
    draw_plug(fiche_source, corde.x1, corde.y1);
    draw_plug(fiche_cible, corde.x2, corde.y2);
}
