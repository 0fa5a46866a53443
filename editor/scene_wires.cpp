#include "editor/scene_wires.h"

#include <memory>
#include <vector>

#include "gfx/zeb_wires.h"

namespace {

// Wire colours by what the port carries.
constexpr int kSignalColour = 0xF0C040;
constexpr int kGateColour = 0x40C0F0;
constexpr int kSyncColour = 0xF060C0;
// Plugs on the fed panel's left edge, one row per bound port.
constexpr float kFirstPlugRow = 12.0f;
constexpr float kPlugPitch = 12.0f;

// The invisible port sprites the wires end on, made with the wires.
std::vector<std::unique_ptr<SPRITE>> ports;

SPRITE* port_at(float x, float y)
{
    ports.push_back(std::make_unique<SPRITE>("PORT", 0, 0, 0, 0, 0, 1.0f, 0, 0));
    SPRITE* p = ports.back().get();
    p->x = x;
    p->y = y;
    return p;
}

} // namespace

void rebuild_wires(const GENERATOR_GUI& scene)
{
    liens.clear();
    ports.clear();
    for (OBJET* panel : scene.panels)
        for_each_link(scene, panel, [panel](const PortLink& link) {
            if (!link.source || link.source == panel)
                return;
            OBJET& from = *link.source;
            const float row = kFirstPlugRow + kPlugPitch * static_cast<float>(link.order);
            SPRITE* out = port_at(from.w - 6, from.h / 2);
            SPRITE* in = port_at(2, row < panel->h - 4 ? row : panel->h - 4);
            const int colour = link.kind == PortLink::gate   ? kGateColour
                               : link.kind == PortLink::sync ? kSyncColour
                                                             : kSignalColour;
            liens.push_back(std::make_unique<LINK>(&from, panel, out, in, colour));
        });
}

void draw_wires()
{
    for (auto& wire : liens)
        wire->blit(nullptr);
}
