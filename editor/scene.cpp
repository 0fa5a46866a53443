/*
 * Builds, draws and destroys the panels that show a patch on screen. build_scene goes through the
 * table from columns(), makes a panel for each module, names and places it, and calls itself for
 * sub-patches, whose panel owns a list of its own. release_panels undoes this and must be used
 * instead of clearing a list, because it also drops the views remembered in front_views. New
 * panels go to the front of a list, so the loops that run backwards visit them in creation order.
 */
#include "editor/scene.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

#include "editor/effects_gui.h"
#include "editor/panel_kit.h"
#include "editor/pump.h"
#include "editor/seq_gui.h"
#include "editor/sound_gui.h"
#include "editor/values_gui.h"
#include "editor/window_ask.h"
#include "engine/generator.h"
#include "engine/mixer_values.h"
#include "engine/pcf.h"
#include "engine/sampler.h"
#include "engine/sequencer.h"
#include "engine/vca.h"
#include "engine/vco.h"
#include "patchfile/file_io.h"
#include "engine/keyboard_notes.h"

// 0 while the front views show, 1 while the back views do; toggle_FILS_view flips it.
int BACK_VIEW_TOGGLE = 0;
OBJET* decor_config = nullptr;

namespace {

constexpr int kScreenW = 1024;
constexpr int kScreenH = 768;

// One column of the scene: which modules, how their panels are named and stacked, and its width.
struct Column {
    // count and make take the patch as an argument, so one table serves the main patch and its
    // sub-patches alike. The caller owns the panel that make returns. pitch is the vertical step
    // before build_scene multiplies it by 1.5.
    const char* line;
    std::function<std::size_t(GENERATOR&)> count;
    std::function<OBJET*(GENERATOR&, std::size_t, const char*)> make;
    bool named_by_index;  // oscillators and samplers: named i, and N follows i
    int pitch;
    int top;
    int width;
};

template <class PANEL, class MODULE>
Column column(const char* line, std::vector<MODULE*> GENERATOR::*list, bool by_index, int pitch, int top,
              int width)
{
    // The lambdas keep a pointer to the member, not to a vector, so they read whichever patch they
    // are given and see its list as it is at the call.
    return {line, [list](GENERATOR& g) { return (g.*list).size(); },
            [list](GENERATOR& g, std::size_t i, const char* name) -> OBJET* {
                return new PANEL((g.*list)[i], 0, 0, name);
            },
            by_index, pitch, top, width};
}

const std::vector<Column>& columns()
{
    // The order of the rows sets both the left-to-right layout and the running number used in
    // panel names, so moving a row renames panels of other columns too.
    static const std::vector<Column> all = {
        column<KEYBOARD_GUI>("Keyboards\n", &GENERATOR::keyboards, false, 100, 50, 120),
        column<SEQ_GUI>("Sequencers\n", &GENERATOR::sequencers, false, 75, 50, 440),
        column<VCO_GUI>("Vcos\n", &GENERATOR::vcos, true, 95, 25, 210),
        column<SAMPLER_GUI>("Samplers\n", &GENERATOR::samplers, true, 70, 25, 420),
        column<VCA_GUI>("Vcas\n", &GENERATOR::vcas, false, 56, 50, 150),
        column<VCF_GUI>("Pcfs\n", &GENERATOR::filters, false, 84, 50, 240),
        column<FORMANT_VCF_GUI>("Formants\n", &GENERATOR::formant_filters, false, 80, 50, 200),
        column<PHASER_GUI>("Phasers\n", &GENERATOR::phasers, false, 80, 50, 250),
        column<DELAY_GUI>("Delays\n", &GENERATOR::delays, false, 80, 50, 160),
        column<MIXER_GUI>("Mixers\n", &GENERATOR::mixers, false, 166, 50, 300),
        column<SOUND_OUTPUT_GUI>("Sound Out\n", &GENERATOR::sound_outputs, false, 40, 50, 120),
        column<VARIABLE_GUI>("variables\n", &GENERATOR::variables, false, 40, 50, 120),
        column<BASIC_OPERATION_GUI>("Operation\n", &GENERATOR::operations, false, 40, 50, 120),
        column<CONSTANTE_GUI>("constantes\n", &GENERATOR::constantes, false, 40, 50, 120),
        column<VALEUR_GUI>("Values\n", &GENERATOR::valeurs, false, 166, 50, 120),
        column<GENERATOR_GUI>("Genrators\n", &GENERATOR::generators, false, 166, 50, 120),
    };
    return all;
}

// The view each panel showed when the back views were turned to, for the way back.
struct FrontView {
    // Points at a child list of the panel itself, so an entry is good only while that panel lives.
    ChildList* list;
    int mode;
};
std::map<const OBJET*, FrontView> front_views;

void show_front_again(OBJET& panel)
{
    // A panel made while the back views were showing has no entry in front_views and simply stays
    // in view mode 1.
    panel.toggle_view_mode(1);
    const auto before = front_views.find(&panel);
    if (before == front_views.end())
        return;
    // A sequencer or sampler that showed its small view shows it again, not the full one.
    if (panel.current != before->second.list || panel.view_mode != before->second.mode) {
        panel.current = before->second.list;
        panel.view_mode = before->second.mode;
        panel.calcule_lasurfaceoccupee();
        panel.toggle_all_draw_flag(1);
    }
    front_views.erase(before);
}

bool overlaps(const OBJET& p, float x, float y, float w, float h)
{
    return RECTANGLE(p.x, p.y, 0, p.w, p.h, 0, nullptr) == RECTANGLE(x, y, 0, w, h, 0, nullptr);
}

} // namespace

void release_panels(PanelList& panels)
{
    forget_widgets();
    for (OBJET* p : panels) {
        // Entries are keyed by address. Left in place, one could be picked up by a later panel
        // allocated at the same address. Deleting a sub-patch's panel releases its inner scene
        // through the destructor.
        front_views.erase(p);
        delete p;
    }
    panels.clear();
}

namespace {

// The panels of a patch; a sub-patch's own scene from its own patch. The shown patch `gen` stays as it is
// meanwhile: the remote control's thread reads it.
int build_scene(GENERATOR& patch, PanelList& panels)
{
    std::printf("Init Gui From Current()\n");
    release_panels(panels);
    int X = 0, N = 0;
    for (const Column& c : columns()) {
        std::printf("%s", c.line);
        const std::size_t count = c.count(patch);
        for (std::size_t i = 0; i < count; i++) {
            char name[16];
            // With 1 keyboard and 2 sequencers, the keyboard is named 0 and the sequencers 1 and
            // 2. Three oscillators are then 0, 1 and 2; they leave N at 2, and adding the count
            // makes it 5. Two samplers are 0 and 1 and leave N at 3, which is the first
            // amplifier's name.
            std::snprintf(name, sizeof name, "%d", c.named_by_index ? static_cast<int>(i) : N + static_cast<int>(i));
            OBJET* panel = c.make(patch, i, name);
            if (auto* seq = dynamic_cast<SEQ_GUI*>(panel))
                sequenceurs_gui.insert(sequenceurs_gui.begin(), seq);
            // Panels of one column share X. The third oscillator, with i = 2, lands at y = 95 * 2
            // * 1.5 + 25 = 310.
            panel->x = static_cast<float>(X);
            // Single precision, as the layout always was.
            panel->y = static_cast<float>(c.pitch * static_cast<int>(i)) * 1.5f + static_cast<float>(c.top);
            panels.insert(panels.begin(), panel);
            if (c.named_by_index)
                N = static_cast<int>(i);
            if (auto* sub = dynamic_cast<GENERATOR_GUI*>(panel))
                build_scene(*sub->module, sub->panels);
        }
        // An empty column takes no width, so the columns that have panels stand side by side
        // without gaps.
        if (count > 0)
            X += c.width;
        N += static_cast<int>(count);
    }
    return 1;
}

} // namespace

// gen must be set, as it is dereferenced here without a test.
int initialise_gui_from_current(PanelList& panels) { return build_scene(*gen, panels); }

// The module is not owned: the destructor releases the inner panels and leaves the module alone.
// The inner list starts empty and is filled by build_scene once this panel exists.
GENERATOR_GUI::GENERATOR_GUI(GENERATOR* m, int x, int y, const char* name) : OBJET(x, y, name), module(m)
{
    name_picture(*this, "GENERATOR_%s");
    load_views(*this, "RC/BACK_GENERATOR.RC", "RC/GENERATOR.RC");
    show_name(*this, module->name);
    show_file();
}

void GENERATOR_GUI::show_file()
{
    show_fitted(*this, "label_ZSY_NAME", module->patch_path[0] ? module->patch_path : "none");
}

GENERATOR_GUI::~GENERATOR_GUI() { release_panels(panels); }

void GENERATOR_GUI::ask_subpatch_file()
{
    // The callback holds this panel's address, so it may only run while the panel exists.
    ask_in_window({"Load the sub-patch from ", module->patch_path[0] ? module->patch_path : "ZSY/",
                   [this](const std::string& path) { return reload_subpatch(path); }});
}

std::string GENERATOR_GUI::reload_subpatch(const std::string& path)
{
    // A file that cannot be read would leave the sub-patch empty: it keeps what it plays.
    if (path.empty() || !open_regular(path.c_str(), "r"))
        return "Cannot read " + (path.empty() ? std::string("a file without a name") : path) + ": " + module->name +
               " keeps " + (module->patch_path[0] ? module->patch_path : "its modules");
    // The flag stays at 0 from before the load until the new panels are built, which covers the
    // whole time when modules and panels do not match.
    CALLBACK_READY.store(0);
    // The load destroys the sub-patch's modules, whose fields undo steps may hold.
    if (EDIT_LISTENER* listener = edit_listener())
        listener->modules_replaced();
    // A failed load does not return early: the old modules are gone either way, so the label and
    // the panels must still be rebuilt and the flag raised again.
    const bool loaded = module->load_ZSY(path.c_str()) != 0;
    request_live_voice_reset();
    show_file();
    // The old panels showed modules the load destroyed.
    build_scene(*module, panels);
    CALLBACK_READY.store(1);
    return loaded ? std::string(module->name) + " plays " + path : path + " not loaded: " + module->name + " is empty";
}

int GENERATOR_GUI::evolue()
{
    // The file question opens on releasing the left button in view mode 1 only; the back view does
    // not react. The name is shown again at each call, so a renamed module is picked up.
    if (view_mode == 1)
        walk_messages(*this, [this](const MESSAGE& m) {
            if (is_release(m) && button_of(m) == SDL_BUTTON_LEFT && targets(m, "AFFICHAGE_TYPE_ONDE"))
                ask_subpatch_file();
        });
    show_name(*this, module->name);
    OBJET::evolue();
    return 0;
}

int draw_all_modules(int, int, PanelList& panels, int sx, int sy, int, int background, int step)
{
    const float x = static_cast<float>(sx), y = static_cast<float>(sy);
    // Shadows are drawn in a pass of their own, before any panel, so that none falls over a
    // neighbour. With step at 0 the panels neither advance nor get a shadow.
    if (step)
        for (auto p = panels.rbegin(); p != panels.rend(); ++p)
            if (overlaps(**p, x, y, kScreenW, kScreenH)) {
                (*p)->evolue();
                (*p)->Draw_Shadow();
            }
    for (auto p = panels.rbegin(); p != panels.rend(); ++p) {
        const float w = (*p)->w, h = (*p)->h;
        // The test area is wider than the window by one panel size on each side: for a panel 200
        // wide and sx = 0 it runs from -200 to 1224. Panels partly off the edge are therefore
        // still drawn.
        if (overlaps(**p, x - w, y - h, kScreenW + 2 * w, kScreenH + 2 * h))
            (*p)->Draw_Scene(nullptr, background);
    }
    return 1;
}

int draw_all_modules_DASH(int, int, PanelList& panels, SDL_Surface*, int dx, int dy)
{
    for (OBJET* p : panels) {
        p->evolue();
        p->toggle_all_draw_flag(1);
        // The panel is moved for the drawing only and moved back afterwards, so its place in the
        // scene is kept. The flags are set first so that it is redrawn in full.
        p->x += static_cast<float>(dx);
        p->y += static_cast<float>(dy);
        p->Draw_Scene(nullptr, 1);
        p->x -= static_cast<float>(dx);
        p->y -= static_cast<float>(dy);
    }
    return 1;
}

int toggle_FILS_view(PanelList& panels)
{
    BACK_VIEW_TOGGLE = std::abs(BACK_VIEW_TOGGLE - 1);
    for (OBJET* p : panels)
        if (BACK_VIEW_TOGGLE == 1) {
            // Must be stored before toggle_view_mode changes the panel, or the way back would lead
            // to the back view.
            front_views[p] = {p->current, p->view_mode};
            p->toggle_view_mode(4);
        } else {
            show_front_again(*p);
        }
    return static_cast<int>(panels.size());
}
