// Patch editor: the scene as the window shows it: panels in columns sized from the views they show now,
// sources left of what they feed, and a scroll that stops at the scene's edges.
#pragma once

#include <SDL.h>
#include <functional>
#include <map>

#include "editor/scene.h"

class SceneView {
public:
    // The window's size in pixels.
    SceneView(GENERATOR_GUI& scene, int width, int height);

    // Places every panel from the size of the view it shows now, keeping the scroll within the scene.
    void lay_out();
    // Lays the scene out again when a panel changed its view since; true when it did.
    bool follow_views();
    // Scrolls the least that shows the whole panel.
    void show(const OBJET* panel);
    // Arrows scroll, Home returns to the top-left, B turns every panel round; false for any other key.
    bool key(SDLKey key);
    // Clears the window, steps the panels and draws the scene; wires: the cables under the panels, the jacks over.
    void draw(bool wires);
    // Draws again only what lies in the box, the rest of the window kept as it was drawn; `over` draws what lies
    // over the scene, clipped to the box as well.
    void draw_region(bool wires, const Box& box, const std::function<void()>& over);

    // The scene's size, and the scene's point at the window's top-left.
    float scene_w = 0, scene_h = 0;
    float scroll_x = 0, scroll_y = 0;

private:
    void scroll_to(float x, float y);
    void draw_once(bool wires, int step);
    int lowest_cable_row() const;

    GENERATOR_GUI& scene_;
    float width_, height_;
    // Each panel's place in the scene and the size it was laid out for.
    std::map<const OBJET*, Box> places_;
};
