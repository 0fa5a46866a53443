// Patch editor: the scene, one panel per module of the patch laid out in columns by kind.
#pragma once

#include <functional>
#include <vector>

#include "editor/panel_kit.h"

class GENERATOR;
class INPUT;
class INPUT_GATE;
class INPUT_SYNC;

// Panels in drawing order; a list built by initialise_gui_from_current owns its panels.
using PanelList = std::vector<OBJET*>;

// A rectangle in pixels, of the window or of the whole scene.
struct Box {
    float x, y, w, h;
    // The two share some area; touching edges do not.
    bool overlaps(const Box& o) const { return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h; }
};
// Where the panel is drawn now: its place and the size of its view as shown.
inline Box box_of(const OBJET& panel) { return {panel.x, panel.y, panel.w, panel.h}; }
// What drawing the panel covers: its box and the shadow around it.
inline Box drawn_box(const OBJET& panel)
{
    constexpr float kShadow = 8;
    return {panel.x - kShadow, panel.y - kShadow, panel.w + 2 * kShadow, panel.h + 2 * kShadow};
}

extern int BACK_VIEW_TOGGLE;
// The plain panel of the graphic sound set-up.
extern OBJET* decor_config;

// The panel of a sub-patch, holding the sub-patch's own scene.
class GENERATOR_GUI : public OBJET {
public:
    GENERATOR_GUI(GENERATOR* module, int x, int y, const char* name);
    ~GENERATOR_GUI() override;
    int evolue() override;

    // The links lines of the patch file, one per panel kind that has inputs.
    int treat_link_VCO(OBJET* panel, std::FILE* file);
    int treat_link_VCF(OBJET* panel, std::FILE* file);
    int treat_link_VCA(OBJET* panel, std::FILE* file);
    int treat_link_SAMPLER(OBJET* panel, std::FILE* file);
    int treat_link_MIXER(OBJET* panel, std::FILE* file);
    int treat_link_BASIC_OPERATION(OBJET* panel, std::FILE* file);
    int treat_link_VARIABLE(OBJET* panel, std::FILE* file);
    int treat_link_VALEUR(OBJET* panel, std::FILE* file);
    int treat_link_SOUND_OUTPUT_GUI(OBJET* panel, std::FILE* file);
    const char* get_name_by_OBJET(OBJET* panel) const;
    OBJET* get_OBJECT_by_OUTPUT(const INPUT* input) const;
    OBJET* get_OBJECT_by_OUTPUT_GATE(const INPUT_GATE* input) const;
    OBJET* get_OBJECT_by_OUTPUT_SYNC(const INPUT_SYNC* input) const;

    PanelList panels;
    GENERATOR* module;

private:
    // Asks in the window for the file to play, the current one offered.
    void ask_subpatch_file();
    // Loads the sub-patch from the file; the line that tells what came of it.
    std::string reload_subpatch(const std::string& path);
    // The patch file the sub-patch plays.
    void show_file();
};

// A bound port of a panel's module, and the panel that feeds it.
struct PortLink {
    enum Signal { signal, gate, sync };
    const char* key;          // the links-section key: IN, MOD_FREQ, GATE, ADD_CHANELL, ...
    OBJET* source;            // null when no panel shows the feeding module
    const char* source_name;  // the feeding module's name, null for a sub-patch
    bool listed;              // the source is of a kind the patch file names for this port
    Signal kind;
    int order;                // the port's place among the panel's bound ports
};
using LinkVisitor = std::function<void(const PortLink&)>;

// Every bound port of the panel's module, in the order of its links line.
void for_each_link(const GENERATOR_GUI& scene, OBJET* panel, const LinkVisitor& visit);

// Releases the list's panels (and the scenes of sub-patch panels), then fills it from the current patch gen.
int initialise_gui_from_current(PanelList& panels);
// Destroys the panels of a list and empties it.
void release_panels(PanelList& panels);
int draw_all_modules(int, int, PanelList& panels, int sx, int sy, int, int background, int step);
int draw_all_modules_DASH(int, int, PanelList& panels, SDL_Surface*, int dx, int dy);
// Turns every panel to its back view, or back to the very view it showed before, on alternate calls.
int toggle_FILS_view(PanelList& panels);
