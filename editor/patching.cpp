#include "editor/patching.h"

#include <GL/gl.h>

#include <algorithm>
#include <cctype>

#include "editor/seq_gui.h"
#include "editor/values_gui.h"
#include "engine/generator.h"
#include "engine/mixer_values.h"
#include "engine/plan/render_plan.h"
#include "patchfile/zsy_links.h"
#include "patchfile/zsy_objects.h"

namespace {

// The kinds a panel shows; a sub-patch asks for its file, which the list does not do yet.
bool has_panel(const std::string& kind)
{
    return kind != "GENERATOR";
}

constexpr size_t kListLine = 90;

const char* const kOutputs[] = {"JACK_OUT", "JACK_GATE_OUT", "JACK_SYNC_OUT"};

PortSignal signal_of(const Jack& output)
{
    return output.row == 0 ? PortSignal::Sample : output.row == 1 ? PortSignal::Gate : PortSignal::Sync;
}

bool inside(const Box& b, int x, int y)
{
    return x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h;
}

// The port word of an input jack: JACK_ and the word.
std::string port_word(const Jack& jack) { return jack.name.substr(5); }

void square(const Box& b, float r, float g, float bl)
{
    glColor3f(r, g, bl);
    glBegin(GL_LINE_LOOP);
    glVertex2f(b.x, b.y);
    glVertex2f(b.x + b.w, b.y);
    glVertex2f(b.x + b.w, b.y + b.h);
    glVertex2f(b.x, b.y + b.h);
    glEnd();
}

// A jack that would lie over a panel is neither drawn nor hit: the panel's controls stay its own.
bool clear_of_panels(const GENERATOR_GUI& scene, const Jack& jack)
{
    const Box b = jack_box(jack);
    return std::none_of(scene.panels.begin(), scene.panels.end(),
                        [&b](const OBJET* p) { return b.overlaps(box_of(*p)); });
}

bool plugged(const GENERATOR_GUI& scene, const Jack& input)
{
    for (const Connection& c : connections(scene))
        if (c.to.panel == input.panel && c.to.name == input.name)
            return true;
    return false;
}

} // namespace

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
        jacks.push_back({panel, kOutputs[i], false, i});
    return jacks;
}

PATCHING::PATCHING(GENERATOR_GUI& scene, SceneView& view, Say say)
    : scene(scene), view(view), say(std::move(say)), edit(*scene.module, playing_plan)
{
}

bool PATCHING::event(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_KEYDOWN:
        return listing ? list_key(e.key.keysym) : key(e.key.keysym);
    case SDL_MOUSEBUTTONDOWN:
        return press(e.button.x, e.button.y, e.button.button);
    case SDL_MOUSEMOTION:
        pointer_x = e.motion.x;
        pointer_y = e.motion.y;
        return dragging;
    case SDL_MOUSEBUTTONUP:
        if (!dragging || e.button.button != SDL_BUTTON_LEFT)
            return false;
        release(e.button.x, e.button.y);
        return true;
    default:
        return false;
    }
}

bool PATCHING::key(const SDL_keysym& k)
{
    const bool ctrl = k.mod & KMOD_CTRL;
    if (ctrl && (k.sym == SDLK_z || k.sym == SDLK_y)) {
        const bool redo = k.sym == SDLK_y || (k.mod & KMOD_SHIFT);
        if (redo ? edit.redo() : edit.undo())
            after("", redo ? "Redone" : "Undone");
        else
            say(redo ? "Nothing to redo" : "Nothing to undo");
        return true;
    }
    if (k.sym == SDLK_DELETE) {
        int x, y;
        SDL_GetMouseState(&x, &y);
        for (OBJET* panel : scene.panels)
            if (const char* name = scene.get_name_by_OBJET(panel); name && inside(box_of(*panel), x, y)) {
                const std::string removed = name;
                after(edit.remove_module(removed), removed + " removed");
                return true;
            }
        say("Delete removes the module under the pointer: no module there");
        return true;
    }
    if (k.sym == SDLK_INSERT || (k.sym == SDLK_TAB && scene.module->keyboards.empty())) {
        open_list();
        return true;
    }
    return false;
}

void PATCHING::open_list()
{
    listing = true;
    filter.start("");
    chosen = 0;
}

std::vector<std::string> PATCHING::listed() const
{
    std::string typed = filter.text();
    std::transform(typed.begin(), typed.end(), typed.begin(), [](unsigned char c) { return std::toupper(c); });
    std::vector<std::string> kinds;
    for (const std::string& kind : module_kinds())
        if (has_panel(kind) && kind.find(typed) != std::string::npos)
            kinds.push_back(kind);
    return kinds;
}

bool PATCHING::list_key(const SDL_keysym& k)
{
    const std::vector<std::string> kinds = listed();
    switch (k.sym) {
    case SDLK_ESCAPE:
        listing = false;
        return true;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: {
        if (kinds.empty()) {
            say("No kind of module holds \"" + filter.text() + "\"");
            return true;
        }
        listing = false;
        std::string name;
        const std::string refusal = edit.add_module(kinds[std::min<size_t>(chosen, kinds.size() - 1)], name);
        after(refusal, name + " added");
        return true;
    }
    case SDLK_LEFT:
    case SDLK_UP:
        chosen = std::max(0, chosen - 1);
        return true;
    case SDLK_RIGHT:
    case SDLK_DOWN:
    case SDLK_TAB:
        chosen = std::min(chosen + 1, static_cast<int>(kinds.size()) - 1);
        return true;
    default:
        filter.key(k);
        chosen = 0;
        return true;
    }
}

std::vector<BandLine> PATCHING::band() const
{
    if (!listing)
        return {};
    std::vector<BandLine> lines = {
        {"Add a module: " + filter.shown() + "    (type to filter, arrows choose, Enter adds, Escape closes)", true}};
    const std::vector<std::string> kinds = listed();
    std::string line;
    for (size_t i = 0; i < kinds.size(); i++) {
        const std::string shown = static_cast<int>(i) == chosen ? "[" + kinds[i] + "]" : kinds[i];
        // Lines short enough for the window's width.
        if (line.size() + shown.size() > kListLine) {
            lines.push_back({line, false});
            line.clear();
        }
        line += shown + "  ";
    }
    lines.push_back({kinds.empty() ? "(no kind holds what is typed)" : line, false});
    return lines;
}

bool PATCHING::press(int x, int y, int button)
{
    pointer_x = x;
    pointer_y = y;
    if (listing) {
        listing = false;
        return true;
    }
    for (OBJET* panel : scene.panels)
        if (inside(box_of(*panel), x, y))
            return false;
    for (OBJET* panel : scene.panels) {
        for (const Jack& jack : panel_jacks(scene, panel)) {
            if (!inside(jack_box(jack), x, y) || !clear_of_panels(scene, jack))
                continue;
            if (button == SDL_BUTTON_LEFT && !jack.input) {
                dragging = true;
                from = jack;
                return true;
            }
            // The plug of a connected input pulled away unplugs it; an unconnected input shows no jack to press.
            if (button == SDL_BUTTON_LEFT && jack.input && plugged(scene, jack)) {
                const char* name = scene.get_name_by_OBJET(panel);
                after(edit.disconnect(name, port_word(jack)), port_word(jack) + " of " + name + " unplugged");
                return true;
            }
        }
    }
    if (button == SDL_BUTTON_RIGHT) {
        open_list();
        return true;
    }
    return false;
}

void PATCHING::release(int x, int y)
{
    dragging = false;
    const char* source = scene.get_name_by_OBJET(from.panel);
    for (OBJET* panel : scene.panels)
        for (const Jack& jack : panel_jacks(scene, panel)) {
            if (!jack.input || !inside(jack_box(jack), x, y) || !clear_of_panels(scene, jack))
                continue;
            const char* target = scene.get_name_by_OBJET(panel);
            const std::string port = port_word(jack);
            if (port.rfind("CHANNEL_", 0) == 0) {
                if (signal_of(from) != PortSignal::Sample) {
                    say("A mixer's channel takes a signal: drag from a JACK_OUT");
                    return;
                }
                after(edit.add_channel(target, source), std::string(source) + " feeds a new channel of " + target);
                return;
            }
            const BINDING b = find_binding(*scene.module, target, port.c_str(), nullptr);
            if (b.refusal.empty() && b.signal != signal_of(from)) {
                say(port + " of " + target + " takes " +
                    (b.signal == PortSignal::Gate ? "a gate: drag from a JACK_GATE_OUT"
                     : b.signal == PortSignal::Sync ? "a sync: drag from a JACK_SYNC_OUT"
                                                     : "a signal: drag from a JACK_OUT"));
                return;
            }
            after(edit.connect(target, port, source), std::string(source) + " feeds " + port + " of " + target);
            return;
        }
    say("No cable made: drop the cable on an input jack, left of a panel");
}

void PATCHING::after(const std::string& refusal, const std::string& done)
{
    if (!refusal.empty()) {
        say(refusal);
        return;
    }
    made++;
    initialise_gui_from_current(scene.panels);
    view.lay_out();
    say(done);
}

void PATCHING::draw() const
{
    // The scene's drawing finds the colour and switches it left.
    glPushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT);
    glDisable(GL_TEXTURE_2D);
    for (OBJET* panel : scene.panels)
        for (const Jack& jack : panel_jacks(scene, panel))
            if ((!jack.input || dragging) && clear_of_panels(scene, jack))
                square(jack_box(jack), 0.9f, 0.75f, 0.25f);
    if (dragging) {
        const Box b = jack_box(from);
        glColor3f(0.95f, 0.75f, 0.25f);
        glBegin(GL_LINES);
        glVertex2f(b.x + b.w / 2, b.y + b.h / 2);
        glVertex2f(static_cast<float>(pointer_x), static_cast<float>(pointer_y));
        glEnd();
    }
    glPopAttrib();
}
