/*
 * Drains SDL's event queue and turns the events into messages on panels, which deliver them next
 * frame. What must last between events is kept in globals: the hovered and the held widget, the
 * index of each one's panel, the button flags and the press positions. pointed_widget() finds a
 * widget and records its panel's index, so it has to run before a handler queues on
 * nr_ins_touched. The widget pointers are borrowed from the panels, so forget_widgets() has to be
 * called when the panels go.
 */
#include "editor/pump.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/fatal.h"

// Each turn of the loop overwrites it, and the handlers and message builders read it from here
// instead of taking it as an argument.
SDL_Event event;
// Where the left button went down: a drag measures from here, and the pointer is put back here.
int LLDOWNmouse_x = 0, LLDOWNmouse_y = 0;
int LLUPmouse_x = 0, LLUPmouse_y = 0;
int RRDOWNmouse_x = 0, RRDOWNmouse_y = 0;
int Lpressed_flag = 0, Rpressed_flag = 0, Mpressed_flag = 0;
int Mbx = 0, Mby = 0;
// The widget a press took hold of, kept until the release even if the pointer leaves it.
SPRITE* cible = nullptr;
SPRITE* cible_touched = nullptr;
// Positions in the panel list, with -1 for none; they go stale when the list is rebuilt.
int nr_ins_touched = -1;
int nr_ins_cible = -1;
int nr_objet_clk_droit = -1;

namespace {

constexpr int kEscape = 27;
constexpr int kSelectMargin = 10;
constexpr int kSelectGrowth = 40;

// A panel index remembered from before the list was rebuilt may be gone: its message is dropped.
OBJET* panel_at(const PanelList& panels, int index)
{
    return index >= 0 && index < static_cast<int>(panels.size()) ? panels[static_cast<std::size_t>(index)] : nullptr;
}

// Queues a message on a panel and raises its target's redraw flag, so the panel delivers it next frame.
void queue(const PanelList& panels, int index, const MESSAGE& m)
{
    OBJET* panel = panel_at(panels, index);
    if (!panel)
        return;
    panel->ajoute_message(m);
    // A key's message has no target, so there may be no widget to redraw.
    if (m.target)
        m.target->changed = 1;
}

MESSAGE named(const char* text, SPRITE* target) { return MESSAGE(0, event, text, target); }

MESSAGE pointer(SPRITE* target) { return MESSAGE(1, event, nullptr, target); }

// The widget under the pointer, asking the panels in list order; sets nr_ins_touched when one answers.
SPRITE* pointed_widget(const PanelList& panels)
{
    // When no panel answers, nr_ins_touched keeps its old value: on_motion() still needs it to
    // tell the widget just left.
    for (std::size_t i = 0; i < panels.size(); i++)
        if (SPRITE* w = panels[i]->get_pointed_object()) {
            nr_ins_touched = static_cast<int>(i);
            return w;
        }
    return nullptr;
}

// Sets what the slider and button constructors are not given; a plain sprite gets the same values
// as constructor arguments. Ownership passes in and back out.
template <class W>
std::unique_ptr<W> copy_settings(std::unique_ptr<W> copy, const SPRITE& w)
{
    copy->is_key = w.is_key;
    copy->key = w.key;
    copy->additive = w.additive;
    copy->zoom = w.zoom;
    copy->angle = w.angle;
    copy->alpha = w.alpha;
    copy->setxyz(w.x, w.y, 0);
    return copy;
}

void duplicate(const PanelList& panels, SPRITE& w, OBJET& panel)
{
    char name[kNameSize];
    // The first number is the last panel's index, not that of the panel copied into: with 3 panels
    // and 12 widgets in the current set, the name is "2_sprite_12".
    std::snprintf(name, sizeof name, "%d_sprite_%d", static_cast<int>(panels.size()) - 1,
                  static_cast<int>(panel.current->size()));
    std::unique_ptr<SPRITE> copy;
    // The special kinds are tried first, because what matches neither is copied as a plain sprite
    // and would lose its behaviour.
    if (dynamic_cast<SLIDER*>(&w)) {
        copy = copy_settings(std::make_unique<SLIDER>(name, w.sprite_NAME), w);
    } else if (auto* b = dynamic_cast<BUTTON*>(&w)) {
        copy = copy_settings(std::make_unique<BUTTON>(name, b->on_image, b->touch_image, b->off_image, nullptr), w);
    } else {
        copy = std::make_unique<SPRITE>(w.sprite_NAME, static_cast<int>(w.x), static_cast<int>(w.y), w.is_key,
                                        static_cast<int>(w.key), w.additive, w.zoom, w.angle, w.alpha);
        copy->set_NAME(name);
    }
    copy->evolue();
    // The panel owns the copy from here on.
    panel.ajoute_en_entree(std::move(copy));
}

int on_key_down(const PanelList& panels)
{
    if (event.key.keysym.sym == kEscape) {
        std::printf("ESACEPPEEO\n");
        zsy_exit(0);
    }
    // Keys go to the first panel whatever the pointer is over; with no panels the message is
    // dropped.
    queue(panels, 0, pointer(nullptr));
    return 1;
}

int on_motion(const PanelList& panels, int result)
{
    // A change of hover or a drag step further down replaces this with 1.
    if (Mpressed_flag)
        result = 3;
    mouse_x = event.motion.x;
    mouse_y = event.motion.y;
    SPRITE* w = pointed_widget(panels);
    if (nr_ins_touched != -1) {
        if (w && w != cible_touched) {
            if (cible_touched) {
                cible_touched->touched = 0;
                queue(panels, nr_ins_touched, named("TOUCH_OUT", cible_touched));
                cible_touched = nullptr;
            }
            w->touched = 1;
            queue(panels, nr_ins_touched, named("TOUCH_IN", w));
            cible_touched = w;
            result = 1;
        } else if (!w && cible_touched) {
            queue(panels, nr_ins_touched, named("TOUCH_OUT", cible_touched));
            cible_touched->touched = 0;
            cible_touched = nullptr;
            // Cleared only after the message above has used it to find the panel.
            nr_ins_touched = -1;
            result = 1;
        }
    }
    if (Lpressed_flag && cible) {
        // Screen y grows downwards, so moving up gives a positive count: pressed at 200 and now at
        // 197 gives 3, and three SLD_UP messages are queued.
        const int dy = LLDOWNmouse_y - mouse_y;
        if (dy != 0) {
            for (int i = 0; i < std::abs(dy); i++)
                queue(panels, nr_ins_cible, named(dy > 0 ? "SLD_UP" : "SLD_DOWN", cible));
            result = 1;
            // Putting the pointer back lets each motion be measured from the same point, and a
            // long drag never stops at the screen's edge. The motion event the warp causes has a
            // distance of 0 and queues nothing.
            SDL_WarpMouse(static_cast<Uint16>(LLDOWNmouse_x), static_cast<Uint16>(LLDOWNmouse_y));
            // Where the pointer now is: SDL hears of the warp only with its motion event.
            LLUPmouse_x = LLDOWNmouse_x;
            LLUPmouse_y = LLDOWNmouse_y;
        }
    }
    return result;
}

// The first panel whose rectangle, widened by a margin on every side, holds the pointer; -1 when none does.
int panel_near_pointer(const PanelList& panels)
{
    for (std::size_t i = 0; i < panels.size(); i++) {
        const OBJET& p = *panels[i];
        // The growth covers both sides: a panel at x 100 and 200 wide answers from 90 to 330,
        // which is 10 before it and 30 past it.
        const RECTANGLE near(static_cast<float>(static_cast<int>(p.x) - kSelectMargin),
                             static_cast<float>(static_cast<int>(p.y) - kSelectMargin), 0,
                             static_cast<float>(static_cast<int>(p.w) + kSelectGrowth),
                             static_cast<float>(static_cast<int>(p.h) + kSelectGrowth), 0, nullptr);
        if (near == BASE(static_cast<float>(mouse_x), static_cast<float>(mouse_y), 0))
            return static_cast<int>(i);
    }
    return -1;
}

int on_button_down(const PanelList& panels, int result)
{
    const int button = event.button.button;
    if (button == SDL_BUTTON_MIDDLE) {
        Mbx = mouse_x;
        Mby = mouse_y;
        Mpressed_flag = 1;
        // A middle press puts a copy of the pointed widget into that widget's own panel.
        if (SPRITE* w = pointed_widget(panels))
            if (OBJET* panel = panel_at(panels, nr_ins_touched))
                duplicate(panels, *w, *panel);
    }
    if (button == SDL_BUTTON_LEFT) {
        result = 1;
        Lpressed_flag = 1;
        mouse_x = LLDOWNmouse_x = event.button.x;
        mouse_y = LLDOWNmouse_y = event.button.y;
        if (SPRITE* w = pointed_widget(panels)) {
            cible = w;
            w->pressed = 1;
            queue(panels, nr_ins_touched, pointer(w));
            // Kept apart from nr_ins_touched, which follows the pointer: drag and release messages
            // must reach the panel where the press began.
            nr_ins_cible = nr_ins_touched;
        }
    }
    if (button == SDL_BUTTON_RIGHT) {
        Rpressed_flag = 1;
        mouse_x = RRDOWNmouse_x = event.button.x;
        mouse_y = RRDOWNmouse_y = event.button.y;
        if (SPRITE* w = pointed_widget(panels)) {
            cible = w;
            // A right press sends its one message here; its release only lets go of the widget,
            // while a left press sends a second message then.
            queue(panels, nr_ins_touched, pointer(w));
            nr_ins_cible = nr_ins_touched;
            result = 1;
        } else {
            // Stays set until the next release of a button other than the wheel, and is -1 if no
            // panel is near.
            nr_objet_clk_droit = panel_near_pointer(panels);
        }
    }
    return result;
}

int on_button_up(const PanelList& panels, int result)
{
    // A wheel notch on a type display ("click, wheel") steps it as a click does; no other widget takes the wheel.
    if (event.button.button == SDL_BUTTON_WHEELUP || event.button.button == SDL_BUTTON_WHEELDOWN) {
        if (SPRITE* w = pointed_widget(panels); w && std::strstr(w->NAME, "AFFICHAGE_TYPE"))
            queue(panels, nr_ins_touched, pointer(w));
        // Returns before the flags are cleared, so a wheel notch during a drag does not end it.
        return 1;
    }
    if (event.button.button == SDL_BUTTON_MIDDLE) {
        Mpressed_flag = 0;
        Mbx = mouse_x;
        Mby = mouse_y;
    }
    if (nr_objet_clk_droit != -1)
        cible = nullptr;
    nr_objet_clk_droit = -1;
    result = 1;
    if (cible && Lpressed_flag) {
        // Sent to the held widget wherever the pointer is now, and before cible is cleared.
        queue(panels, nr_ins_cible, pointer(cible));
        cible->pressed = 0;
        cible = nullptr;
        SDL_WarpMouse(static_cast<Uint16>(LLDOWNmouse_x), static_cast<Uint16>(LLDOWNmouse_y));
    }
    if (cible && Rpressed_flag)
        cible = nullptr;
    // Releasing any button but the wheel gets here and clears both flags.
    Lpressed_flag = Rpressed_flag = 0;
    return result;
}

} // namespace

// The button flags are left alone: a drag also needs cible, so a button still held moves nothing
// until a new press finds a widget.
void forget_widgets()
{
    cible = nullptr;
    cible_touched = nullptr;
    nr_ins_cible = -1;
    nr_ins_touched = -1;
}

int SDL_PollEVENT_for_init(PanelList panels)
{
    // Carried from event to event, so a motion that changes nothing keeps the answer of an earlier
    // press.
    int result = 0;
    // Only what is queued: the window's new events are read by the caller, which takes its own keys first.
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_ALLEVENTS) > 0) {
        switch (event.type) {
        case SDL_KEYDOWN:
            result = on_key_down(panels);
            break;
        case SDL_KEYUP:
            if (event.key.keysym.sym == kEscape) {
                std::printf("ESCAPE\n");
                zsy_exit(0);
            }
            break;
        case SDL_MOUSEMOTION:
            result = on_motion(panels, result);
            break;
        case SDL_MOUSEBUTTONDOWN:
            result = on_button_down(panels, result);
            break;
        case SDL_MOUSEBUTTONUP:
            result = on_button_up(panels, result);
            break;
        default:
            break;
        }
    }
    return result;
}

int get_pointed_instrument(const PanelList& panels)
{
    const BASE pointer_at(static_cast<float>(mouse_x), static_cast<float>(mouse_y), 0);
    for (std::size_t i = 0; i < panels.size(); i++) {
        const OBJET& p = *panels[i];
        // The size is scaled by the zoom and has no margin: a width of 200 at zoom 0.5 reaches 100
        // from the panel's x.
        if (RECTANGLE(p.x, p.y, 0, p.width * p.zoom, p.height * p.zoom, 0, nullptr) == pointer_at)
            return static_cast<int>(i);
    }
    return -1;
}
