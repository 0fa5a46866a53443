// panelsheet: draws one panel of every kind, built on a demo patch, and writes the window as a BMP picture.
// scripts/make-screenshots.sh runs it under Xvfb to make docs/panels.png.
#include <GL/gl.h>
#include <SDL.h>
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vector>

#include "editor/scene.h"
#include "editor/seq_gui.h"
#include "editor/sound_gui.h"
#include "editor/values_gui.h"
#include "engine/generator.h"
#include "engine/note_table.h"
#include "gfx/font_engine.h"
#include "gfx/zeb_draw.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr float kGap = 10.0f;

// The order of the sheet: the large panels first, so that three rows hold them all.
int rank(const OBJET* p)
{
    // The index of the first cast that succeeds is the rank: SEQ_GUI gives 0, KEYBOARD_GUI 6.
    const bool kinds[] = {dynamic_cast<const SEQ_GUI*>(p) != nullptr,      dynamic_cast<const VCO_GUI*>(p) != nullptr,
                          dynamic_cast<const SAMPLER_GUI*>(p) != nullptr,  dynamic_cast<const MIXER_GUI*>(p) != nullptr,
                          dynamic_cast<const VCF_GUI*>(p) != nullptr,      dynamic_cast<const VCA_GUI*>(p) != nullptr,
                          dynamic_cast<const KEYBOARD_GUI*>(p) != nullptr};
    for (int k = 0; k < static_cast<int>(std::size(kinds)); k++)
        if (kinds[k])
            return k;
    // Any other kind gets 7 and so follows the listed ones.
    return static_cast<int>(std::size(kinds));
}

// Lays the panels out in rows, left to right, each in its full front view.
void lay_out(PanelList& panels)
{
    // A reversed copy of the pointers: panels keeps its own order, while the positions set below
    // reach the same objects. The stable sort leaves panels of one rank in this reversed order.
    PanelList order(panels.rbegin(), panels.rend());
    std::stable_sort(order.begin(), order.end(), [](const OBJET* a, const OBJET* b) { return rank(a) < rank(b); });
    float x = kGap, y = kGap, row_height = 0;
    for (OBJET* p : order) {
        OBJET& panel = *p;
        // Done before w and h are read, so that the layout uses the sizes of this view.
        panel.toggle_view_mode(1);
        // A panel 300 wide still fits at x = 724, ending at 1024; at 725 it starts a new row,
        // below the tallest panel of the last one.
        if (x + panel.w > kWidth) {
            x = kGap;
            y += row_height + 2 * kGap;
            row_height = 0;
        }
        panel.x = x;
        panel.y = y;
        x += panel.w + kGap;
        row_height = panel.h > row_height ? panel.h : row_height;
    }
}

bool save_window(const char* path)
{
    // The masks put red in the first byte on a little-endian machine, the order GL_RGB delivers,
    // so rows are copied unchanged.
    SDL_Surface* shot = SDL_CreateRGBSurface(SDL_SWSURFACE, kWidth, kHeight, 24, 0xFF, 0xFF00, 0xFF0000, 0);
    std::vector<unsigned char> rows(static_cast<std::size_t>(kWidth) * kHeight * 3);
    // main does not swap the buffers after drawing, so the picture is still in the back one.
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
    SDL_LockSurface(shot);
    // GL returns the bottom row first and the surface starts at the top: y = 0 takes row 767.
    // Copying by row also allows for a pitch wider than 3072 bytes.
    for (int y = 0; y < kHeight; y++)
        std::copy_n(&rows[static_cast<std::size_t>(kHeight - 1 - y) * kWidth * 3], kWidth * 3,
                    static_cast<unsigned char*>(shot->pixels) + y * shot->pitch);
    SDL_UnlockSurface(shot);
    const bool saved = SDL_SaveBMP(shot, path) == 0;
    SDL_FreeSurface(shot);
    return saved;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: panelsheet PATCH.zsy OUT.bmp\n");
        return 2;
    }
    fill_NOTE2FREQ();
    gen = new GENERATOR(argv[1]);
    initGL(kWidth, kHeight, "panelsheet", "GFX/zmodular.zim");
    FONTS.Load_Fonts("Zeb_Engine/FONTS.TXT");
    PanelList panels;
    initialise_gui_from_current(panels);
    lay_out(panels);
    glClearColor(0.09f, 0.1f, 0.11f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    OrthoMode(0, 0, kWidth, kHeight);
    for (OBJET* p : panels) {
        p->evolue();
        p->toggle_all_draw_flag(1);
        p->Draw_Shadow();
        // A sampler's own drawing adds its waveform.
        if (auto* sampler = dynamic_cast<SAMPLER_GUI*>(p))
            sampler->Draw_Scene(nullptr);
        else
            p->Draw_Scene(nullptr, 1);
    }
    PerspectiveMode();
    const bool saved = save_window(argv[2]);
    // The result is only looked at later, so the panels and then the generator are released
    // whether or not the file was written.
    release_panels(panels);
    delete gen;
    if (!saved) {
        std::fprintf(stderr, "panelsheet: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
