// zsyedit: plays a patch and shows one panel per module in a window, where every knob edits the sound live.
#include <SDL.h>
#include <GL/gl.h>
#include <cstdio>

#include "editor/note_keys.h"
#include "editor/pump.h"
#include "editor/save.h"
#include "editor/scene_wires.h"
#include "engine/generator.h"
#include "gfx/font_engine.h"
#include "gfx/zeb_draw.h"
#include "host/wave_viewer.h"
#include "remote/front_panel.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr Uint32 kFrameMs = 16;
constexpr Uint32 kIdleRedrawMs = 100;
// SDL's event queue holds at most this many.
constexpr int kQueuedEvents = 128;
constexpr float kScrollStep = 64.0f;
constexpr const char* kImagePack = "GFX/zmodular.zim";
constexpr const char* kFontList = "Zeb_Engine/FONTS.TXT";
constexpr const char* kTitle = "zsyedit - S save, B back view, W wires, arrows scroll, Esc quit";

struct Editor {
    GENERATOR_GUI scene{gen, 0, 0, "0"};
    bool wires = true;

    // The keys the editor takes before the panels see any event; every other event goes back in its order.
    // True when it took one.
    bool take_keys()
    {
        SDL_PumpEvents();
        SDL_Event pending[kQueuedEvents];
        const int n = SDL_PeepEvents(pending, kQueuedEvents, SDL_GETEVENT, SDL_ALLEVENTS);
        bool taken = false;
        for (int i = 0; i < n; i++) {
            const bool key = pending[i].type == SDL_KEYDOWN || pending[i].type == SDL_KEYUP;
            if (key && computer_keys().key(pending[i].key.keysym.sym, pending[i].type == SDL_KEYDOWN))
                taken = true;
            else if (pending[i].type == SDL_KEYDOWN && own_key(pending[i].key.keysym.sym))
                taken = true;
            else
                SDL_PushEvent(&pending[i]);
        }
        return taken;
    }

    bool own_key(SDLKey key)
    {
        switch (key) {
        case SDLK_s:
            SAVE_ZSY(scene, scene.panels);
            return true;
        case SDLK_b:
            toggle_FILS_view(scene.panels);
            return true;
        case SDLK_w:
            wires = !wires;
            return true;
        case SDLK_LEFT:
            scroll(kScrollStep, 0);
            return true;
        case SDLK_RIGHT:
            scroll(-kScrollStep, 0);
            return true;
        case SDLK_UP:
            scroll(0, kScrollStep);
            return true;
        case SDLK_DOWN:
            scroll(0, -kScrollStep);
            return true;
        default:
            return false;
        }
    }

    // The scene is wider and taller than the window: scrolling moves the panels, so pointing stays exact.
    void scroll(float dx, float dy)
    {
        for (OBJET* p : scene.panels) {
            p->x += dx;
            p->y += dy;
        }
    }

    // Events are read every frame; the panels are stepped and drawn at once after any input, and
    // otherwise a few times a second for the live displays (step lamps, probes).
    void frame()
    {
        const bool keys = take_keys();
        const bool input = SDL_PollEVENT_for_init(scene.panels) != 0;
        const Uint32 now = SDL_GetTicks();
        if (!keys && !input && now - last_draw < kIdleRedrawMs)
            return;
        last_draw = now;
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        OrthoMode(0, 0, kWidth, kHeight);
        // The window is cleared before each drawing, so every widget is drawn each time.
        for (OBJET* p : scene.panels)
            p->toggle_all_draw_flag(1);
        draw_all_modules(0, 0, scene.panels, 0, 0, 0, 1, 1);
        if (wires) {
            rebuild_wires(scene);
            draw_wires();
        }
        PerspectiveMode();
        SDL_GL_SwapBuffers();
    }

    Uint32 last_draw = 0;
};

} // namespace

int main(int argc, char** argv)
{
    // Lines reach a pipe as they are printed, as they reach a terminal.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("Zmodular - InitSound&LoadZSY\n");
    init_Z_MODULAR(argc, argv);
    publish_patch(gen);
    CONTROL_LOOP front_panel;

    initGL(kWidth, kHeight, kTitle, kImagePack);
    FONTS.Load_Fonts(kFontList);
    Editor editor;
    initialise_gui_from_current(editor.scene.panels);
    for (;;) {
        const Uint32 start = SDL_GetTicks();
        editor.frame();
        const Uint32 spent = SDL_GetTicks() - start;
        if (spent < kFrameMs)
            SDL_Delay(kFrameMs - spent);
    }
}
