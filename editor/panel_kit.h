// Patch editor: module panels, the panels that show and edit one module of the running patch each.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "engine/shared_field.h"
#include "gfx/zeb_panel.h"

// The drag rules of the panels' decimal parameters; values and steps in single precision, bounds compared
// in double as the stored patches were edited with.
float fine_step_up(float v);
float fine_step_down(float v);
float volume_step_up(float v);
float volume_step_down(float v);
float speed_step_up(float s);
float speed_step_down(float s);
// A mixer's knob turns this many degrees from silence to full volume, a degree a drag step.
constexpr float kMixerDegrees = 1800.0f;
// The filter's cut-off in hertz, by coarser steps the higher it is, up to 10000.
int cutoff_step_up(int h);
int cutoff_step_down(int h);
// One degree back (up) or on (down), kept within -359 to 359.
float phase_step(float v, bool down);

// The panel's own image name: its class's pattern with the panel's name in place of "%s".
void name_picture(OBJET& panel, const char* pattern);
// One white-space-delimited word from the terminal, read unbuffered like the menus' keys; false at the end.
bool read_terminal_word(std::string& word);
// Loads the back view, then the front view, leaving the front view current.
void load_views(OBJET& panel, const char* back, const char* front);

// The width in pixels of a text in a label's font and size (estimated while no font is loaded).
int text_width(const LABEL& label, const char* text);
// The pixels a label may fill: up to the next widget right of it in its row, or the panel's edge.
int room_of(const OBJET& panel, const LABEL& label);
// Whether a head and tail around "..." would show another text as well.
using TakenBy = std::function<bool(const std::string& head, const std::string& tail)>;
// A text that fits the width: whole, or its head and tail around "..." that no other text takes.
std::string fit_text(const LABEL& label, const char* text, int width, const TakenBy& taken = nullptr);
// A number in at most chars characters, with as many of its decimals as fit; "#" marks one that cannot.
std::string fit_number(double v, int chars, int decimals = 3);
// A note of the sequencers' and keyboards' scale (octave * 12 + note) by its name, as C#3.
std::string note_name(int octave, int note);

// A label's caption, formatted; a label the current view lacks is skipped.
void show(OBJET& panel, const char* label, const char* format, ...) __attribute__((format(printf, 3, 4)));
// A sprite's picture, formatted; skipped when absent.
void show_picture(OBJET& panel, const char* sprite, const char* format, ...) __attribute__((format(printf, 3, 4)));
// A number in a label, to the precision its room allows; skipped when absent.
void show_number(OBJET& panel, const char* label, double v, int decimals = 3);
// The digits the room its panel leaves a label holds.
int digits_room(const OBJET& panel, const LABEL& label);
// A number in a label that holds so many digits.
void show_number(LABEL& label, double v, int digits, int decimals = 3);
// A text in a label, shortened to its room; skipped when absent.
void show_fitted(OBJET& panel, const char* label, const char* text);
// The module's name in "label_NAME" of the front and back views and of a third view when given.
void show_name(OBJET& panel, const char* name, ChildList* third = nullptr);
// A module's name as panels show it: its underscores are spaces.
std::string spaced_name(const char* name);
// A text in the label of that name of every view.
void show_in_views(OBJET& panel, const char* label, const char* text, ChildList* third = nullptr);
BUTTON* button_named(const OBJET& panel, const char* short_name);
// A button that switches a module's flag (power, bypass) holds the flag's inverse, as a release stores the state the
// button had before it toggles: set so, with its picture, in every view (and a third when given).
void show_switch(OBJET& panel, const char* button, int flag, ChildList* third = nullptr);
// The state of a button as 0 or 1; 0 when the view lacks it.
int pressed_state(const OBJET& panel, const char* button);
void set_angle(OBJET& panel, const char* slider, float value);
// Flags every widget of the current view for redraw and runs the toolkit step once.
void redraw_all(OBJET& panel);

// What a queued message says.
const char* target_name(const MESSAGE& m);
bool is_release(const MESSAGE& m);
// The mouse button of a pointer message: 1 left, 4 wheel up, 5 wheel down.
int button_of(const MESSAGE& m);
// A drag step aimed at a knob whose full name holds word; down tells "SLD_DOWN" from "SLD_UP".
bool is_drag(const MESSAGE& m, const char* word, bool& down);
bool targets(const MESSAGE& m, const char* word);

// Walks the panel's messages oldest first without removing them; handle may drop the oldest one.
template <class F>
void walk_messages(OBJET& panel, F handle)
{
    for (size_t i = panel.messages.size(); i-- > 0;)
        if (i < panel.messages.size())
            handle(panel.messages[i]);
}

// Appends a widget to the current view, named by format from the panel's name and n, placed at (x, y).
template <class W>
W* append_widget(OBJET& panel, std::unique_ptr<W> widget, const char* format, int n, int x, int y)
{
    char full[kPanelNameSize + 40];
    std::snprintf(full, sizeof full, format, panel.name, n);
    copy_name(widget->NAME, full);
    widget->setxyz(static_cast<float>(x), static_cast<float>(y), 0);
    W* w = widget.get();
    panel.current->push_back(std::move(widget));
    return w;
}

// toggle_view_mode of the panels with a mini view: 1 the front view, 2 the mini view at full size, 4 the
// back view, 0 whatever flip does; any other mode redraws the view shown.
template <class PANEL, class F>
int toggle_views(PANEL& p, int mode, F flip)
{
    switch (mode) {
    case 0:
        flip();
        break;
    case 1:
        p.show_view(p.children, 1);
        break;
    case 2:
        p.show_view(p.mini_view, 1);
        break;
    case 4:
        p.show_view(p.back_children, 4);
        break;
    default:
        p.show_view(*p.current, p.view_mode);
        break;
    }
    return 1;
}

// Takes the panels' changes of saved values (knobs, power and mute buttons) to keep them as undo steps.
class EDIT_LISTENER {
public:
    virtual ~EDIT_LISTENER() = default;
    // Stores the value in the field; the listener decides what one step is.
    virtual void store_edit(float& field, float value) = 0;
    virtual void store_edit(int& field, int value) = 0;
    // Modules were destroyed (a sub-patch read again): steps that hold their fields cannot be undone.
    virtual void modules_replaced() = 0;
};
// The listener the panels tell of their edits from now on; null: nobody keeps them.
void listen_to_edits(EDIT_LISTENER* listener);
EDIT_LISTENER* edit_listener();

// A saved value a panel changes: stored for the sound thread, and kept as an undo step when someone listens.
template <class T>
void store_edit(T& field, T value)
{
    if (EDIT_LISTENER* listener = edit_listener())
        listener->store_edit(field, value);
    else
        store_shared(field, value);
}

// Edits a saved field the sound thread reads while it plays.
template <class T, class F>
T edit(T& field, F change)
{
    const T v = change(load_shared(field));
    store_edit(field, v);
    return v;
}
