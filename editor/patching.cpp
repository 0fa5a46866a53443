/*
 * Turns window events into edits of the patch, and draws the jacks and the dragged cable over the
 * panels. event() marks where an undo step may begin, then passes the event to a key, press or
 * release handler, which calls the edit object and gets back a refusal text, empty on success.
 * Module and cable edits end in outcome(), which counts the step and rebuilds the panels, so panel
 * pointers and jacks read earlier are stale afterwards. Pulling a plug differs: the patch changes
 * at the press, but the panels are rebuilt at the release. Values the panels store come in through
 * keep() and join the same undo history.
 */
#include "editor/patching.h"

#include <GL/gl.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <utility>

#include "editor/jack_look.h"
#include "editor/window_ask.h"
#include "engine/generator.h"
#include "engine/plan/render_plan.h"
#include "patchfile/file_io.h"
#include "patchfile/zsy_links.h"
#include "patchfile/zsy_objects.h"

namespace {

// The kinds a panel shows; a sub-patch asks for its file, which the list does not do yet.
bool has_panel(const std::string& kind)
{
    return kind != "GENERATOR";
}

// In characters. The two spaces put after a name are not counted in the test, so a line can reach
// 92.
constexpr size_t kListLine = 90;

// The sub-patch's kind word, and the name the list shows it by.
const std::string kSubPatch = "GENERATOR";
// The filter searches this name rather than the bare kind word, so typing "patch" finds the
// sub-patch.
std::string listed_name(const std::string& kind) { return kind == kSubPatch ? kind + "(SUB-PATCH)" : kind; }

// An output with any other name counts as a sample output; there is no failure answer.
PortSignal signal_of(const Jack& output)
{
    return output.name == "JACK_GATE_OUT"   ? PortSignal::Gate
           : output.name == "JACK_SYNC_OUT" ? PortSignal::Sync
                                            : PortSignal::Sample;
}

// The name of the module a panel shows, a sub-patch's too: a sub-patch's sound feeds mixers' channels.
const char* module_name(const GENERATOR_GUI& scene, OBJET* panel)
{
    // A sub-patch's panel is itself a GENERATOR_GUI, so its name comes from its own module and not
    // from the lookup in the scene that holds it.
    if (auto* sub = dynamic_cast<GENERATOR_GUI*>(panel))
        return sub->module->name;
    return scene.get_name_by_OBJET(panel);
}

// The right and bottom edges are outside: a box at x 10, 5 wide, holds 10 to 14 but not 15, so
// boxes that touch never share a point.
bool inside(const Box& b, int x, int y)
{
    return x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h;
}

// A jack that would lie over a panel is neither drawn nor hit: the panel's controls stay its own.
bool clear_of_panels(const GENERATOR_GUI& scene, const Jack& jack)
{
    const Box b = jack_box(jack);
    // The jack's own panel is tested too, so a jack's box has to lie wholly beside its panel to
    // count as clear.
    return std::none_of(scene.panels.begin(), scene.panels.end(),
                        [&b](const OBJET* p) { return b.overlaps(box_of(*p)); });
}

// The cable plugged into an input, if one is.
const Connection* cable_into(const std::vector<Connection>& cables, const Jack& input)
{
    const auto found = std::find_if(cables.begin(), cables.end(), [&input](const Connection& c) {
        return c.to.panel == input.panel && c.to.name == input.name;
    });
    // The result points into the vector passed in and is good only while that vector lives
    // unchanged.
    return found == cables.end() ? nullptr : &*found;
}

bool plugged(const std::vector<Connection>& cables, const Jack& input) { return cable_into(cables, input); }
} // namespace

PATCHING::PATCHING(GENERATOR_GUI& scene, SceneView& view, Say say)
    : scene(scene), view(view), say(std::move(say)), edit(*scene.module, playing_plan)
{
    listen_to_edits(this);
}

// Without this, a panel that stores a value later would call into a destroyed object.
PATCHING::~PATCHING() { listen_to_edits(nullptr); }

template <class T>
void PATCHING::keep(T& field, T value)
{
    // Some panels store their values every frame: a value the field holds already is no step.
    if (load_shared(field) == value)
        return;
    // The first store after a press or key opens a step, and the stores that follow join it. A
    // knob dragged through thirty values after one press passes false once, then true twenty-nine
    // times, and is undone at once.
    edit.set_field(field, value, !fresh_step);
    // Cleared here and not at the press, so a press that changes no value leaves the next real
    // change a step of its own.
    fresh_step = false;
}

void PATCHING::mark_gesture(const SDL_Event& e)
{
    if (e.type == SDL_KEYDOWN) {
        fresh_step = true;
        wheeling = false;
    } else if (e.type == SDL_MOUSEBUTTONDOWN) {
        const bool wheel = e.button.button == SDL_BUTTON_WHEELUP || e.button.button == SDL_BUTTON_WHEELDOWN;
        // A flag still waiting for its store is never lost here. After a click, the first notch
        // finds wheeling false and sets the flag; the store clears it, and a second notch finds
        // wheeling true and leaves it clear, so both notches make one step.
        fresh_step = fresh_step || !(wheel && wheeling);
        wheeling = wheel;
    }
}

bool PATCHING::event(const SDL_Event& e)
{
    // Has to run even for events not taken here: a press left to the panels is what starts their
    // next undo step.
    mark_gesture(e);
    switch (e.type) {
    case SDL_KEYDOWN:
        // An open list takes every key, so letters typed into the filter reach neither the
        // shortcuts nor the panels.
        return listing ? list_key(e.key.keysym) : key(e.key.keysym);
    case SDL_MOUSEBUTTONDOWN:
        return press(e.button.x, e.button.y, e.button.button);
    case SDL_MOUSEMOTION:
        // Recorded with or without a drag, because pointed_panel() chooses the jack names to show
        // from it.
        pointer_x = e.motion.x;
        pointer_y = e.motion.y;
        return dragging;
    case SDL_MOUSEBUTTONUP:
        // Releasing another button during a drag leaves the cable in hand.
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
        // The edit object answers false when there is no step to go to. Otherwise the panels have
        // to be rebuilt as after an edit, since modules and cables may have come or gone.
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
                // A removal that succeeded has rebuilt scene.panels, the list this loop walks, so
                // the loop must not go on.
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
    // Only the typed text is raised to upper case, so the listed names must be in upper case to
    // match. The unsigned char matters: toupper() is undefined for negative values.
    std::transform(typed.begin(), typed.end(), typed.begin(), [](unsigned char c) { return std::toupper(c); });
    std::vector<std::string> kinds;
    for (const std::string& kind : module_kinds())
        if ((has_panel(kind) || kind == kSubPatch) && listed_name(kind).find(typed) != std::string::npos)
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
            // The list stays open here, so the filter can be corrected.
            say("No kind of module holds \"" + filter.text() + "\"");
            return true;
        }
        // Closed before add(), because a sub-patch goes on to ask a question in the window.
        listing = false;
        add(kinds[std::min<size_t>(chosen, kinds.size() - 1)]);
        return true;
    }
    case SDLK_LEFT:
    case SDLK_UP:
        chosen = std::max(0, chosen - 1);
        return true;
    case SDLK_RIGHT:
    case SDLK_DOWN:
    case SDLK_TAB:
        // With no kind listed this gives -1. It is never used as an index: Enter answers the empty
        // list first, and the next key that goes to the filter sets 0 again.
        chosen = std::min(chosen + 1, static_cast<int>(kinds.size()) - 1);
        return true;
    default:
        filter.key(k);
        // The kinds left may differ after this key, so the old index could mean another kind.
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
        const std::string shown = static_cast<int>(i) == chosen ? "[" + listed_name(kinds[i]) + "]" : listed_name(kinds[i]);
        // Lines short enough for the window's width.
        if (line.size() + shown.size() > kListLine) {
            // The line is closed before the name that would pass the limit: 80 characters and a
            // name of 12 make 92, so the name starts the next line.
            lines.push_back({line, false});
            line.clear();
        }
        line += shown + "  ";
    }
    // The loop pushes a line only when another name follows, so the last one is still waiting
    // here.
    lines.push_back({kinds.empty() ? "(no kind holds what is typed)" : line, false});
    return lines;
}

bool PATCHING::press(int x, int y, int button)
{
    pointer_x = x;
    pointer_y = y;
    if (listing) {
        // The press only closes the list and is taken, so it does not also act on what lies below.
        listing = false;
        return true;
    }
    // Asked before any jack, so that the panels receive the presses meant for their own controls.
    for (OBJET* panel : scene.panels)
        if (inside(box_of(*panel), x, y))
            return false;
    for (OBJET* panel : scene.panels) {
        for (const Jack& jack : panel_jacks(panel)) {
            if (!inside(jack_box(jack), x, y) || !clear_of_panels(scene, jack))
                continue;
            if (button == SDL_BUTTON_LEFT && !jack.input) {
                dragging = true;
                from = jack;
                return true;
            }
            // Other buttons pass over the jack, so a right press on one still opens the list
            // below.
            if (button != SDL_BUTTON_LEFT)
                continue;
            // The plug of a connected input pulled away unplugs it, and may be dropped on another input; a free
            // input tells how it is fed.
            const char* name = scene.get_name_by_OBJET(panel);
            // Kept in a local because cable_into() returns a pointer into it, which pull_plug()
            // reads through.
            const std::vector<Connection> cables = connections(scene);
            if (const Connection* cable = cable_into(cables, jack))
                pull_plug(cable->from, name, port_word(jack));
            else
                say(port_word(jack) + " of " + std::string(name) +
                    " is free: drag a cable to it from an output jack, right of a panel");
            return true;
        }
    }
    if (button == SDL_BUTTON_RIGHT) {
        open_list();
        return true;
    }
    return false;
}

void PATCHING::pull_plug(const Jack& source, const std::string& target, const std::string& port)
{
    // Read before the disconnect, so that release() can join the unplugging with whatever the drop
    // adds.
    steps_before_pull = edit.made();
    const std::string refusal = edit.disconnect(target, port);
    if (!refusal.empty()) {
        say(refusal);
        return;
    }
    // Heard at once, but the scene stays as it is until the drop: the input aimed at stays where it is seen.
    made++;
    pulled = port + " of " + target + " unplugged";
    say(pulled);
    // The jack names its panel by pointer, which still holds because the panels have not been
    // rebuilt since it was read.
    from = source;
    dragging = true;
}

void PATCHING::release(int x, int y)
{
    dragging = false;
    // Emptied before the drop, so the next plain cable is not taken for a pulled plug.
    const std::string pulled_now = std::exchange(pulled, "");
    drop(x, y, pulled_now);
    if (pulled_now.empty())
        return;
    // A plug moved to another input is one step, undone as one.
    edit.join_since(steps_before_pull);
    // Needed when the drop connected nothing: no rebuild has happened since the pull, and the
    // input would still be shown plugged.
    refresh();
}

void PATCHING::drop(int x, int y, const std::string& pulled_now)
{
    // Read before any edit, as a successful one rebuilds the panels and leaves from.panel stale.
    const char* source = module_name(scene, from.panel);
    for (OBJET* panel : scene.panels)
        for (const Jack& jack : panel_jacks(panel)) {
            if (!jack.input || !inside(jack_box(jack), x, y) || !clear_of_panels(scene, jack))
                continue;
            const char* target = scene.get_name_by_OBJET(panel);
            const std::string port = port_word(jack);
            // The port itself is not passed on: a drop on any channel's jack makes a new channel
            // instead of replacing that one's cable.
            if (port.rfind("CHANNEL_", 0) == 0) {
                if (signal_of(from) != PortSignal::Sample)
                    say("A mixer's channel takes a signal: drag from a JACK_OUT");
                else
                    after(edit.add_channel(target, source), std::string(source) + " feeds a new channel of " + target);
                return;
            }
            // Asked first only to explain a wrong kind of signal. If the lookup itself refuses,
            // connect() is still called, so the edit's own refusal is the one told.
            const BINDING b = find_binding(*scene.module, target, port.c_str(), nullptr);
            if (b.refusal.empty() && b.signal != signal_of(from))
                say(port + " of " + target + " takes " +
                    (b.signal == PortSignal::Gate ? "a gate: drag from a JACK_GATE_OUT"
                     : b.signal == PortSignal::Sync ? "a sync: drag from a JACK_SYNC_OUT"
                                                     : "a signal: drag from a JACK_OUT"));
            else
                after(edit.connect(target, port, source), std::string(source) + " feeds " + port + " of " + target);
            return;
        }
    // A pulled plug dropped on no input stays unplugged, and the line that said so is repeated.
    say(pulled_now.empty() ? "No cable made: drop the cable on an input jack, left of a panel" : pulled_now);
}

void PATCHING::add(const std::string& kind)
{
    if (kind == kSubPatch) {
        // The question holds this object's pointer, so the object has to outlive it.
        ask_in_window({"New sub-patch from the patch file ", "ZSY/",
                       [this](const std::string& path) { return add_subpatch(path); }});
        return;
    }
    std::string name;
    // A statement of its own because add_module() fills in name: inside one call, the message
    // could be built before the name is set.
    const std::string refusal = edit.add_module(kind, name);
    after(refusal, name + " added");
    // Has to follow after(), since the new module gets its panel in the rebuild.
    show_module(name);
}

std::string PATCHING::add_subpatch(const std::string& path)
{
    // With an error code, exists() answers false on failure instead of throwing.
    std::error_code error;
    if (path.empty() || !std::filesystem::exists(path, error))
        return (path.empty() ? std::string("A file without a name") : path) +
               " does not exist: no sub-patch added";
    // Tests only that the file opens; the module is given the path.
    if (!open_regular(path.c_str(), "r"))
        return "Cannot read " + path + " as a patch file: no sub-patch added";
    // The patch file's fields end at ';'.
    if (path.find(';') != std::string::npos)
        return "A sub-patch's file name cannot hold ';': no sub-patch added";
    std::string name;
    const std::string refusal = edit.add_module(kSubPatch, name, "FILE=" + path + ";");
    const std::string line = outcome(refusal, name + " added, playing " + path);
    show_module(name);
    return line;
}

void PATCHING::show_module(const std::string& name)
{
    for (OBJET* panel : scene.panels)
        if (const char* shown = scene.get_name_by_OBJET(panel); shown && name == shown)
            view.show(panel);
}

// A refusal passes through with no step counted and no panel rebuilt, so callers can hand over the
// edit's answer unchecked.
std::string PATCHING::outcome(const std::string& refusal, const std::string& done)
{
    if (!refusal.empty())
        return refusal;
    made++;
    refresh();
    return done;
}

void PATCHING::refresh()
{
    // Must come before the layout, which places the new panels.
    initialise_gui_from_current(scene.panels);
    view.lay_out();
}

OBJET* PATCHING::pointed_panel() const
{
    for (OBJET* panel : scene.panels) {
        // The panel with its jack columns, which may reach below it.
        const Box b = box_of(*panel);
        const float h = std::max(b.h, jacks_depth(jack_rows(panel)));
        // Widened by a strip on both sides: were the strip 20, a panel at x 100 and 50 wide would
        // answer from 80 up to 170. Where two such zones overlap, the first panel in the list
        // wins.
        if (inside({b.x - kJackStrip, b.y, b.w + 2 * kJackStrip, h}, pointer_x, pointer_y))
            return panel;
    }
    return nullptr;
}

void PATCHING::draw() const
{
    // The scene's drawing finds the colour and switches it left.
    glPushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
    // With texturing on, the plain shapes would take their colour from the bound texture too.
    // glPopAttrib() brings the old state back.
    glDisable(GL_TEXTURE_2D);
    const std::vector<Connection> cables = connections(scene);
    const auto look_of = [&](const Jack& jack) {
        if (!jack.input)
            return JackLook::output;
        // Plugged is tested first, so during a drag only the free inputs change their look.
        return plugged(cables, jack) ? JackLook::plugged : dragging ? JackLook::offered : JackLook::free;
    };
    for (OBJET* panel : scene.panels)
        for (const Jack& jack : panel_jacks(panel))
            if (clear_of_panels(scene, jack))
                draw_jack(jack, look_of(jack));
    if (OBJET* pointed = pointed_panel()) {
        std::vector<Jack> shown = panel_jacks(pointed);
        // The names follow the same rule as the drawing, so no name stands beside a jack that is
        // not drawn.
        shown.erase(std::remove_if(shown.begin(), shown.end(),
                                   [this](const Jack& jack) { return !clear_of_panels(scene, jack); }),
                    shown.end());
        draw_jack_names(scene, shown);
    }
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
