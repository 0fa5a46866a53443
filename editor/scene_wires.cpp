#include "editor/scene_wires.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "editor/seq_gui.h"
#include "editor/values_gui.h"
#include "engine/mixer_values.h"
#include "gfx/zeb_wires.h"
#include "patchfile/zsy_links.h"

namespace {

// Wire colours by what the port carries.
constexpr int kSignalColour = 0xF0C040;
constexpr int kGateColour = 0x40C0F0;
constexpr int kSyncColour = 0xF060C0;
// Jacks keep clear of the panel's shadow.
constexpr float kJackClearance = 4.0f;
constexpr float kFirstJackRow = 6.0f;
constexpr float kJackPitch = 20.0f;
const char* const kOutputNames[] = {"JACK_OUT", "JACK_GATE_OUT", "JACK_SYNC_OUT"};

// An output's jack: one per kind of signal the panel sends, in a fixed row.
Jack output_jack(OBJET* panel, PortLink::Signal kind)
{
    static const char* const names[] = {"JACK_OUT", "JACK_GATE", "JACK_SYNC"};
    return {panel, names[kind], false, static_cast<int>(kind)};
}

// The invisible port sprites the wires end on, made with the wires.
std::vector<std::unique_ptr<SPRITE>> ports;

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
        int channels = 0;
        for_each_link(scene, panel, [&](const PortLink& link) {
            if (!link.source)
                return;
            const bool channel = std::string(link.key) == "ADD_CHANELL";
            char word[32];
            std::snprintf(word, sizeof word, "CHANNEL_%02d", channels);
            const std::string port = channel ? word : link.key;
            all.push_back({output_jack(link.source, link.kind),
                           {panel, "JACK_" + port, true, input_row(scene, panel, port)},
                           link.kind});
            channels += channel;
        });
    }
    return all;
}

int input_row(const GENERATOR_GUI& scene, OBJET* panel, const std::string& port)
{
    if (port.rfind("CHANNEL_", 0) == 0)
        return 1 + std::atoi(port.c_str() + 8);
    const char* name = scene.get_name_by_OBJET(panel);
    const std::vector<std::string> ports = port_names(name ? name : "");
    const auto found = std::find(ports.begin(), ports.end(), port);
    return found == ports.end() ? 0 : static_cast<int>(found - ports.begin());
}

std::vector<Jack> panel_jacks(const GENERATOR_GUI& scene, OBJET* panel)
{
    std::vector<Jack> jacks;
    const char* name = scene.get_name_by_OBJET(panel);
    if (!name)
        return jacks;
    if (auto* mixer = dynamic_cast<MIXER_GUI*>(panel)) {
        // The next channel's jack on top, then one per channel.
        for (int i = 0; i <= mixer->module->channel_count && i < kMixerChannels; i++) {
            char word[32];
            std::snprintf(word, sizeof word, "JACK_CHANNEL_%02d", i);
            jacks.push_back({panel, word, true, i == mixer->module->channel_count ? 0 : i + 1});
        }
    }
    for (const std::string& port : port_names(name))
        jacks.push_back({panel, "JACK_" + port, true, input_row(scene, panel, port)});
    const bool drives = dynamic_cast<KEYBOARD_GUI*>(panel) || dynamic_cast<SEQ_GUI*>(panel);
    for (int i = 0; i < (drives ? 3 : 1); i++)
        jacks.push_back({panel, kOutputNames[i], false, i});
    return jacks;
}

int jack_rows(const GENERATOR_GUI& scene, OBJET* panel)
{
    int rows = 0;
    for (const Jack& jack : panel_jacks(scene, panel))
        rows = std::max(rows, jack.row + 1);
    return rows;
}

Box jack_box(const Jack& jack)
{
    const OBJET& p = *jack.panel;
    const float x = jack.input ? p.x - kJackClearance - kJackSize : p.x + p.w + kJackClearance;
    return {x, p.y + kFirstJackRow + kJackPitch * static_cast<float>(jack.row), kJackSize, kJackSize};
}

float jacks_depth(int rows)
{
    return rows > 0 ? kFirstJackRow + kJackPitch * static_cast<float>(rows) : 0.0f;
}

void rebuild_wires(const GENERATOR_GUI& scene)
{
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
        return !within || Box{fx - kPlugReach, fy - kPlugReach, 2 * kPlugReach, 2 * kPlugReach}.overlaps(*within);
    };
    for (auto& wire : liens)
        if (reaches(wire->corde.x1, wire->corde.y1) || reaches(wire->corde.x2, wire->corde.y2))
            wire->draw_plugs();
}
