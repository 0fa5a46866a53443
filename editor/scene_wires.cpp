/*
 * Turns the patch's port links into wires: connections finds the jacks at both ends of a link that
 * has a source, and rebuild_wires makes a coloured LINK in liens from each result. The wires end
 * on sprites kept in ports, so both lists are replaced together. Jack places come from where the
 * panels stand at that moment. A full drawing with wires calls rebuild_wires, then draw_cables,
 * and draw_jacks once the panels are drawn.
 */
#include "editor/scene_wires.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "editor/values_gui.h"
#include "engine/mixer_values.h"
#include "gfx/zeb_wires.h"

namespace {

// Wire colours by what the port carries.
constexpr int kSignalColour = 0xF0C040;
constexpr int kGateColour = 0x40C0F0;
constexpr int kSyncColour = 0xF060C0;
// Jacks keep clear of the panel's shadow.
constexpr float kJackClearance = 4.0f;
constexpr float kFirstJackRow = 6.0f;
constexpr float kJackPitch = 20.0f;

const std::string kChannelJack = "JACK_CHANNEL_";

// The output jack's name for what the wire carries.
std::string output_name(PortLink::Signal kind)
{
    // Indexed by the kind's value, so the order must follow PortLink::Signal.
    static const char* const names[] = {"JACK_OUT", "JACK_GATE_OUT", "JACK_SYNC_OUT"};
    return names[kind];
}

// The invisible port sprites the wires end on, made with the wires.
std::vector<std::unique_ptr<SPRITE>> ports;

// Gives the port its place relative to the panel, by taking the panel's position off the jack's
// screen square. The returned pointer stays good as ports grows, since the vector moves only the
// unique_ptrs.
SPRITE* port_of(const Jack& jack)
{
    ports.push_back(std::make_unique<SPRITE>("PORT", 0, 0, 0, 0, 0, 1.0f, 0, 0));
    SPRITE* p = ports.back().get();
    copy_name(p->NAME, jack.name.c_str());
    const Box b = jack_box(jack);
    p->x = b.x - jack.panel->x;
    p->y = b.y - jack.panel->y;
    p->w = b.w;
    p->h = b.h;
    return p;
}

} // namespace

std::vector<Connection> connections(const GENERATOR_GUI& scene)
{
    std::vector<Connection> all;
    for (OBJET* panel : scene.panels) {
        // Counts the panel's ADD_CHANELL links that have a source, in the order they are visited:
        // the first goes to JACK_CHANNEL_00, the second to JACK_CHANNEL_01.
        int channels = 0;
        for_each_link(scene, panel, [&](const PortLink& link) {
            if (!link.source)
                return;
            const bool channel = std::string(link.key) == "ADD_CHANELL";
            const std::string to = channel ? channel_jack(channels) : "JACK_" + std::string(link.key);
            channels += channel;
            const auto from = find_jack(link.source, output_name(link.kind));
            const auto into = find_jack(panel, to);
            // A resource file without the port's jack leaves its wire out.
            if (from && into)
                all.push_back({*from, *into, link.kind});
        });
    }
    return all;
}

std::string channel_jack(int channel)
{
    char name[32];
    std::snprintf(name, sizeof name, "%s%02d", kChannelJack.c_str(), channel);
    return name;
}

std::vector<Jack> panel_jacks(OBJET* panel)
{
    std::vector<Jack> jacks;
    const auto* mixer = dynamic_cast<MIXER_GUI*>(panel);
    const int channels = mixer ? mixer->module->channel_count : 0;
    for (const PANEL_JACK& j : panel->jacks) {
        if (!mixer || j.name.rfind(kChannelJack, 0) != 0) {
            jacks.push_back({panel, j.name, j.input, j.row});
            continue;
        }
        // The channels the mixer has, and the next one's jack on top, where a cable adds it.
        const int channel = std::atoi(j.name.c_str() + kChannelJack.size());
        // With 3 channels, jacks 00 to 02 keep their rows, 03 goes to row 0 and higher ones are
        // left out.
        if (channel < channels)
            jacks.push_back({panel, j.name, true, j.row});
        else if (channel == channels)
            jacks.push_back({panel, j.name, true, 0});
    }
    return jacks;
}

std::optional<Jack> find_jack(OBJET* panel, const std::string& name)
{
    for (const Jack& jack : panel_jacks(panel))
        if (jack.name == name)
            return jack;
    return std::nullopt;
}

int jack_rows(OBJET* panel)
{
    int rows = 0;
    for (const Jack& jack : panel_jacks(panel))
        rows = std::max(rows, jack.row + 1);
    return rows;
}

Box jack_box(const Jack& jack)
{
    const OBJET& p = *jack.panel;
    const float x = jack.input ? p.x - kJackClearance - kJackSize : p.x + p.w + kJackClearance;
    // Row 2 starts 6 + 20 * 2 = 46 pixels below the panel's top.
    return {x, p.y + kFirstJackRow + kJackPitch * static_cast<float>(jack.row), kJackSize, kJackSize};
}

float jacks_depth(int rows)
{
    // Three rows reach 6 + 20 * 3 = 66 pixels; no rows take no depth, not even the first offset.
    return rows > 0 ? kFirstJackRow + kJackPitch * static_cast<float>(rows) : 0.0f;
}

void rebuild_wires(const GENERATOR_GUI& scene)
{
    // The wires go before the port sprites they were given pointers to.
    liens.clear();
    ports.clear();
    for (const Connection& c : connections(scene)) {
        const int colour = c.kind == PortLink::gate   ? kGateColour
                           : c.kind == PortLink::sync ? kSyncColour
                                                      : kSignalColour;
        liens.push_back(std::make_unique<LINK>(c.from.panel, c.to.panel, port_of(c.from), port_of(c.to), colour));
    }
}

void draw_cables(int lowest)
{
    for (auto& wire : liens)
        wire->draw_cable(lowest);
}

void draw_jacks(const Box* within)
{
    const auto reaches = [within](int x, int y) {
        // A plug is drawn centred on its cable's end, no larger than this.
        constexpr float kPlugReach = 16;
        const float fx = static_cast<float>(x), fy = static_cast<float>(y);
        // Without a box any end passes; otherwise a 32-pixel square round the end must overlap it.
        return !within || Box{fx - kPlugReach, fy - kPlugReach, 2 * kPlugReach, 2 * kPlugReach}.overlaps(*within);
    };
    for (auto& wire : liens)
        if (reaches(wire->corde.x1, wire->corde.y1) || reaches(wire->corde.x2, wire->corde.y2))
            wire->draw_plugs();
}
