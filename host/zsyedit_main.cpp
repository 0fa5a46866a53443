// zsyedit: plays a patch and shows one panel per module in a window, where every knob edits the sound live.
#include <SDL.h>
#include <GL/gl.h>
#include <malloc.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/note_keys.h"
#include "editor/panel_kit.h"
#include "editor/patching.h"
#include "editor/pump.h"
#include "editor/save.h"
#include "editor/scene_look.h"
#include "editor/scene.h"
#include "editor/scene_view.h"
#include "editor/window_ask.h"
#include "editor/window_text.h"
#include "engine/fatal.h"
#include "engine/generator.h"
#include "gfx/font_engine.h"
#include "gfx/zeb_draw.h"
#include "host/midi_control.h"
#include "host/midi_learn_view.h"
#include "host/sound_setup.h"
#include "host/wave_viewer.h"
#include "patchfile/file_io.h"
#include "patchfile/patch_messages.h"
#include "remote/front_panel.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr Uint32 kFrameMs = 16;
constexpr Uint32 kLookMs = 48;
constexpr int kLargeBlock = 128 * 1024;
// SDL's event queue holds at most this many.
constexpr int kQueuedEvents = 128;
// How long a line stays in the window: the start-up's lines long enough to be read, the others a while.
constexpr Uint32 kStartLineMs = 30000;
constexpr Uint32 kLineMs = 10000;
constexpr const char* kDefaultPatch = "ZSY/ZZZ.zsy";
constexpr const char* kPatchDirectory = "ZSY/";
constexpr const char* kImagePack = "GFX/zmodular.zim";
constexpr const char* kFontList = "Zeb_Engine/FONTS.TXT";
constexpr const char* kKeys = "S save as, Ctrl+S save, B back view, W wires, arrows and Home scroll, Esc quit";

// Set by SIGTERM and SIGINT; the frame loop ends the program as Escape does.
std::atomic<int> ending_signal{0};

void on_ending_signal(int signal) { ending_signal.store(signal); }

// A handler where the signals reach the program, and the menus' signal watcher where they are blocked for it
// (the menus on a terminal).
void end_on_signals()
{
    struct sigaction action {};
    action.sa_handler = on_ending_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    set_ending_action(on_ending_signal);
}

// Sound stopped first, then the exit handlers put the terminal back.
[[noreturn]] void end_program()
{
    FSOUND_Close();
    zsy_exit(0);
}

bool same_file(const std::string& a, const std::string& b)
{
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
}

// A name without an extension is given the patches' one.
std::string patch_file_name(const std::string& name)
{
    return name.find('.') == std::string::npos ? name + ".zsy" : name;
}

std::string replace_question(const std::string& file)
{
    return file + " exists already. Replace it? Y replaces, N or Escape goes back to the name";
}

struct Editor {
    enum class Asking { nothing, name, overwrite, unsaved, panel, panel_overwrite };

    explicit Editor(const std::string& path)
        : name(std::filesystem::path(path).filename().string()), own_path(path), learn(bindings_of(path))
    {
    }

    // The start-up said what is wrong in the file already, as it bound the patch to it.
    static std::vector<MIDI_BINDING> bindings_of(const std::string& path)
    {
        std::vector<std::string> said;
        return read_midi_bindings(path, &said);
    }

    GENERATOR_GUI scene{gen, 0, 0, "0"};
    SceneView view{scene, kWidth, kHeight};
    PATCHING patching{scene, view, [this](const std::string& line) { say(line); }};
    bool wires = true;
    // The patch's name in ZSY/, and the file it was read from or last saved to.
    std::string name;
    std::string own_path;
    // Edits made and edits saved: the patch is unsaved while they differ.
    long edits = 0;
    long saved_edits = 0;
    long steps_counted = 0;
    Asking asking = Asking::nothing;
    TextField field;
    NameQuestion question;  // a panel's, while asking is panel or panel_overwrite
    std::string replaced;   // the file the panel's answer would write over
    bool quit_after_save = false;
    Notices notices;
    std::string title;
    std::vector<std::uint64_t> looks;  // each panel's, as the window last drew it
    // The panel whose jacks' names the window shows.
    const OBJET* named = nullptr;
    Uint32 last_look = 0;
    bool redraw = true;
    MIDI_LEARN learn;
    unsigned moves_seen = last_live_move().count;
    // The release of the right click MIDI learn took.
    bool learn_click = false;

    void say(const std::string& line, Uint32 ms = kLineMs)
    {
        std::printf("%s\n", line.c_str());
        notices.post(line, SDL_GetTicks(), ms);
        redraw = true;
    }

    // The keys the editor takes before the panels see any event, and the close button; every other event goes
    // back in its order. While a question or the name field is open, every key and button is theirs.
    bool take_events()
    {
        SDL_PumpEvents();
        SDL_Event pending[kQueuedEvents];
        const int n = SDL_PeepEvents(pending, kQueuedEvents, SDL_GETEVENT, SDL_ALLEVENTS);
        bool taken = false;
        for (int i = 0; i < n; i++) {
            const SDL_Event& e = pending[i];
            if (e.type == SDL_QUIT) {
                ask_to_quit();
                taken = true;
            } else if (e.type == SDL_KEYDOWN && asking != Asking::nothing) {
                answer(e.key.keysym);
                taken = true;
            } else if (asking == Asking::nothing && learn_event(e)) {
                taken = true;
            } else if (asking == Asking::nothing && patching.event(e)) {
                taken = true;
            } else if ((e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) && asking == Asking::nothing &&
                       computer_keys().key(e.key.keysym.sym, e.type == SDL_KEYDOWN)) {
                taken = true;
            } else if (e.type == SDL_KEYDOWN && own_key(e.key.keysym)) {
                taken = true;
            } else if (asking != Asking::nothing && e.type != SDL_MOUSEMOTION) {
                taken = true;
            } else if (!(e.type == SDL_KEYUP && e.key.keysym.sym == SDLK_ESCAPE)) {
                // The pump would end the program on Escape's release: the editor asks first.
                SDL_PushEvent(&pending[i]);
            }
            // A question the event asked takes the keys typed after it, even those already queued.
            take_panel_question();
        }
        return taken;
    }

    // A right click on a knob or button binds or unbinds it; while a controller is awaited, any right click and
    // Escape are learn's.
    bool learn_event(const SDL_Event& e)
    {
        const bool right = (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) &&
                           e.button.button == SDL_BUTTON_RIGHT;
        if (e.type == SDL_MOUSEBUTTONDOWN && right) {
            const LEARNABLE target = learnable_at(scene.panels, e.button.x, e.button.y);
            if (target.module.empty() && !learn.waiting())
                return false;
            learn_click = true;
            learned(learn.right_click(target.module, target.knob));
            return true;
        }
        if (e.type == SDL_MOUSEBUTTONUP && right && learn_click) {
            learn_click = false;
            return true;
        }
        if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE && learn.waiting()) {
            learned(learn.escape());
            return true;
        }
        return false;
    }

    // Says what learn did; a binding made or undone plays at once and is written beside the patch first.
    void learned(LEARNED what)
    {
        const MIDI_BINDING& b = learn.last();
        const std::string knob = b.module + " " + b.knob;
        const std::string controller = "MIDI controller " + std::to_string(b.controller);
        if (what == LEARNED::cancelled)
            say("MIDI learn of " + knob + " cancelled");
        if (what != LEARNED::bound && what != LEARNED::unbound)
            return;
        std::vector<std::string> left_out; // said at start-up, or for a module since removed
        publish_live_controls(bind_controls(*gen, learn.bindings(), "", &left_out));
        write_bindings();
        say(knob + (what == LEARNED::bound ? " follows " : " no longer follows ") + controller);
    }

    // NAME.zsy.midi beside the patch, replaced whole.
    void write_bindings()
    {
        const std::string path = own_path + ".midi";
        const std::string text = format_midi_bindings(learn.bindings());
        if (!replace_file(path.c_str(), [&text](std::FILE* file) {
                return std::fwrite(text.data(), 1, text.size(), file) == text.size();
            }))
            say("Cannot write the MIDI bindings to " + path + ": they hold until zsyedit ends");
    }

    // A controller moved since the last frame: the knob awaited is bound to it, and bound knobs show their values.
    void follow_controllers()
    {
        const LIVE_MOVE move = last_live_move();
        if (move.count == moves_seen)
            return;
        moves_seen = move.count;
        learned(learn.controller(move.controller));
        follow_bound_controls(*gen, scene.panels, learn);
    }

    bool own_key(const SDL_keysym& key)
    {
        switch (key.sym) {
        case SDLK_s:
            if (key.mod & KMOD_CTRL) {
                save(name);
            } else {
                field.start(name);
                asking = Asking::name;
            }
            return true;
        case SDLK_ESCAPE:
            ask_to_quit();
            return true;
        case SDLK_w:
            wires = !wires;
            return true;
        default:
            return view.key(key.sym);
        }
    }

    // A key while a question or the name field is open.
    void answer(const SDL_keysym& key)
    {
        const bool enter = key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER;
        switch (asking) {
        case Asking::name:
            if (enter)
                save(field.text());
            else if (key.sym == SDLK_ESCAPE)
                close_question("Not saved");
            else
                field.key(key);
            break;
        case Asking::overwrite:
            if (key.sym == SDLK_y || enter)
                save(field.text(), true);
            else if (key.sym == SDLK_n || key.sym == SDLK_ESCAPE)
                asking = Asking::name;
            break;
        case Asking::unsaved:
            if (key.sym == SDLK_s) {
                quit_after_save = true;
                save(name);
            } else if (key.sym == SDLK_d) {
                end_program();
            } else if (key.sym == SDLK_ESCAPE || key.sym == SDLK_c) {
                asking = Asking::nothing;
            }
            break;
        case Asking::panel:
            replaced = enter && question.replaced ? question.replaced(field.text()) : "";
            if (enter && !replaced.empty()) {
                asking = Asking::panel_overwrite;
            } else if (enter) {
                asking = Asking::nothing;
                say(question.answer(field.text()));
            } else if (key.sym == SDLK_ESCAPE) {
                close_question("Cancelled");
            } else {
                field.key(key);
            }
            break;
        case Asking::panel_overwrite:
            if (key.sym == SDLK_y || enter) {
                asking = Asking::nothing;
                say(question.answer(field.text()));
            } else if (key.sym == SDLK_n || key.sym == SDLK_ESCAPE) {
                asking = Asking::panel;
            }
            break;
        case Asking::nothing:
            break;
        }
    }

    // A panel's question opens the field once no other question is open.
    void take_panel_question()
    {
        if (asking == Asking::nothing && take_question(question)) {
            field.start(question.text);
            asking = Asking::panel;
        }
    }

    void close_question(const std::string& line)
    {
        asking = Asking::nothing;
        quit_after_save = false;
        say(line);
    }

    // Saves as ZSY/<typed>; a name naming another existing file asks first, unless `replace` says it was asked.
    void save(const std::string& typed, bool replace = false)
    {
        const std::string file = patch_file_name(typed);
        const std::string path = kPatchDirectory + file;
        const SaveOutcome outcome = save_patch_as(scene, file, replace || same_file(path, own_path));
        if (outcome.result == SaveOutcome::exists) {
            field.start(typed);
            asking = Asking::overwrite;
            return;
        }
        if (outcome.result != SaveOutcome::saved) {
            // The name field stays open with the name, to be mended.
            field.start(typed);
            asking = Asking::name;
            quit_after_save = false;
            say(outcome.message);
            return;
        }
        const bool moved = !same_file(path, own_path);
        name = file;
        own_path = path;
        saved_edits = edits;
        // The bindings go with the patch to its new name.
        if (moved && !learn.bindings().empty())
            write_bindings();
        asking = Asking::nothing;
        say(outcome.message);
        if (quit_after_save)
            end_program();
    }

    void ask_to_quit()
    {
        if (edits == saved_edits)
            end_program();
        asking = Asking::unsaved;
    }

    // Every press, release and drag step a panel is given is an edit; the pointer passing over is not, nor a
    // panel's switch between its small and full views.
    void count_edits()
    {
        edits += patching.steps() - steps_counted;
        steps_counted = patching.steps();
        for (const OBJET* p : scene.panels)
            for (const MESSAGE& m : p->messages)
                if (m.target && !targets(m, "VIEW") &&
                    !(m.kind == 0 && (std::strcmp(m.text, "TOUCH_IN") == 0 || std::strcmp(m.text, "TOUCH_OUT") == 0)))
                    edits++;
    }

    void show_title()
    {
        const std::string now = (edits != saved_edits ? "*" : "") + name + " - zsyedit: " + kKeys;
        if (now != title) {
            title = now;
            SDL_WM_SetCaption(title.c_str(), nullptr);
        }
    }

    std::vector<BandLine> band() const
    {
        std::vector<BandLine> lines = notices.shown();
        if (learn.waiting())
            lines.push_back({"Move a MIDI controller to bind " + learn.last().module + " " +
                                 learn.last().knob + "    (Escape or a right click elsewhere cancels)",
                             true});
        for (const BandLine& line : patching.band())
            lines.push_back(line);
        switch (asking) {
        case Asking::name:
            lines.push_back({"Save in ZSY/ as: " + field.shown() + "    (Enter saves, Escape cancels)", true});
            break;
        case Asking::overwrite:
            lines.push_back({replace_question(kPatchDirectory + patch_file_name(field.text())), true});
            break;
        case Asking::panel_overwrite:
            lines.push_back({replace_question(replaced), true});
            break;
        case Asking::unsaved:
            lines.push_back({name + " has unsaved changes. S saves and quits, D discards them and quits, "
                                    "Escape stays",
                             true});
            break;
        case Asking::panel:
            lines.push_back({question.prompt + field.shown() + "    (Enter, or Escape cancels)", true});
            break;
        case Asking::nothing:
            break;
        }
        return lines;
    }

    // Events are read every frame; the panels are stepped every frame, and the window is drawn only when
    // something in it changed: input, a lamp, a readout, a line of text.
    void frame()
    {
        if (ending_signal) {
            if (edits != saved_edits)
                std::printf("Unsaved changes to %s not saved: the program was told to end\n", name.c_str());
            end_program();
        }
        const Asking before = asking;
        redraw |= take_events();
        follow_controllers();
        redraw |= SDL_PollEVENT_for_init(scene.panels) != 0;
        take_panel_question();
        redraw |= asking != before;
        count_edits();
        show_title();
        // A sub-patch reloaded by its panel may have lines from the reader.
        for (const std::string& line : take_patch_messages()) {
            notices.post(line, SDL_GetTicks(), kLineMs);
            redraw = true;
        }
        const Uint32 now = SDL_GetTicks();
        // Without input, the live displays are looked at a few times less often than events are read.
        if (!redraw && now - last_look < kLookMs)
            return;
        last_look = now;
        for (OBJET* p : scene.panels)
            p->evolue();
        redraw |= view.follow_views();
        redraw |= notices.expire(now);
        redraw |= patching.pointed_panel() != named;
        const std::vector<std::uint64_t> now_looks = panel_looks(scene.panels);
        if (redraw || now_looks.size() != looks.size() || !band().empty()) {
            if (redraw || now_looks != looks)
                draw();
            return;
        }
        // Only panels changed (a lamp, a readout, a playing step): those alone are drawn again.
        const Box window{0, 0, kWidth, kHeight};
        std::vector<Box> changed;
        for (std::size_t i = 0; i < looks.size(); i++)
            if (now_looks[i] != looks[i] && drawn_box(*scene.panels[i]).overlaps(window))
                changed.push_back(drawn_box(*scene.panels[i]));
        if (!changed.empty())
            draw_regions(changed);
    }

    void draw()
    {
        redraw = false;
        OrthoMode(0, 0, kWidth, kHeight);
        view.draw(wires);
        draw_over();
        draw_text_band(band(), kWidth, kHeight);
        PerspectiveMode();
        SDL_GL_SwapBuffers();
        looks = panel_looks(scene.panels);
        named = patching.pointed_panel();
    }

    // What lies over the panels: jacks, the pointed panel's jack names, a cable being dragged, controllers' tags.
    void draw_over() const
    {
        patching.draw();
        draw_learn_tags(scene.panels, learn, kHeight);
    }

    // The rest of the window stays as the last drawing left it.
    void draw_regions(const std::vector<Box>& regions)
    {
        OrthoMode(0, 0, kWidth, kHeight);
        for (const Box& box : regions)
            view.draw_region(wires, box, [this] { draw_over(); });
        PerspectiveMode();
        SDL_GL_SwapBuffers();
        looks = panel_looks(scene.panels);
    }
};

// Without a display there is no editor: said before any menu, with the terminal as it was.
void need_display()
{
    // Its OpenGL window needs X: without it SDL would fall back to drawing in the terminal with characters.
    setenv("SDL_VIDEODRIVER", "x11", 0);
    if (SDL_Init(SDL_INIT_VIDEO) == 0) {
        // SDL turns these signals into a quit event that nobody reads before the window: during the menus they
        // end the program as they always did.
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        return;
    }
    std::fprintf(stderr, "zsyedit needs a display for its window and found none (%s); is DISPLAY set?\n",
                 SDL_GetError());
    std::exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    // Large blocks come and go with every drawing (the OpenGL driver's among them): taken from and given back to
    // the system each time, rather than from the heap, whose top they would keep raising as they fragment it.
    mallopt(M_MMAP_THRESHOLD, kLargeBlock);
    // Lines reach a pipe as they are printed, as they reach a terminal.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    need_display();
    const std::string path = argc > 1 ? argv[1] : kDefaultPatch;
    const bool is_new = !std::filesystem::exists(path);
    std::printf("Zmodular - InitSound&LoadZSY\n");
    init_Z_MODULAR(argc, argv);
    publish_patch(gen);
    CONTROL_LOOP front_panel;

    initGL(kWidth, kHeight, "zsyedit", kImagePack);
    SDL_EnableUNICODE(1);
    end_on_signals();
    FONTS.Load_Fonts(kFontList);
    Editor editor(path);
    initialise_gui_from_current(editor.scene.panels);
    editor.view.lay_out();
    if (is_new) {
        editor.say(path + " does not exist: a new empty patch, which S saves as " + patch_file_name(editor.name),
                   kStartLineMs);
        editor.say("Tab, Insert or a right click on empty space adds a module; drag from a jack to connect",
                   kStartLineMs);
    }
    // A new patch's own line says what the reader's "cannot open" would.
    const std::string unopened = "Cannot open the patch file [" + path + "]";
    for (const std::string& line : take_patch_messages())
        if (!is_new || line.rfind(unopened, 0) != 0)
            editor.notices.post(line, SDL_GetTicks(), kStartLineMs);
    for (;;) {
        const Uint32 start = SDL_GetTicks();
        editor.frame();
        const Uint32 spent = SDL_GetTicks() - start;
        if (spent < kFrameMs)
            SDL_Delay(kFrameMs - spent);
    }
}
