#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "editor/scene.h"
#include "engine/generator.h"
#include "engine/note_table.h"
#include "gfx/zeb_panel.h"
#include "gl_screen.h"

namespace {

// The rectangle a picture is drawn on, in window pixels from the top-left: first and last column and row.
struct Pixels {
    int left, top, right, bottom;
};

// Draws the widget as its panel does, in OpenGL's feedback mode: the quad's corners as the pipeline placed
// them, nothing rasterised. False when nothing was drawn.
bool drawn_pixels(const OBJET& panel, SPRITE& s, Pixels* out)
{
    std::vector<GLfloat> feedback(4096);
    glFeedbackBuffer(static_cast<GLsizei>(feedback.size()), GL_2D, feedback.data());
    glRenderMode(GL_FEEDBACK);
    const float x = s.x, y = s.y;
    s.x += panel.x;
    s.y += panel.y;
    s.SPRITE::blit(nullptr);
    s.x = x;
    s.y = y;
    const int used = glRenderMode(GL_RENDER);
    // The first polygon: the picture, or its mask on the same corners. A quad may come back as two triangles:
    // either way its first three corners make a right triangle, two sides of the quad and a diagonal.
    std::vector<float> v;
    for (int i = 0; i < used && v.empty();) {
        const auto token = static_cast<GLenum>(feedback[i]);
        if (token != GL_POLYGON_TOKEN) {
            i += token == GL_PASS_THROUGH_TOKEN ? 2 : 1;
            continue;
        }
        if (static_cast<int>(feedback[i + 1]) >= 3)
            v.assign(feedback.begin() + i + 2, feedback.begin() + i + 2 + 6);
        i += 2 + 2 * static_cast<int>(feedback[i + 1]);
    }
    if (v.size() != 6)
        return false;
    // Corner k's edge to the next one; the longest is the diagonal, whose middle is the centre.
    float length[3], dx[3], dy[3];
    for (int k = 0; k < 3; k++) {
        const int n = (k + 1) % 3;
        dx[k] = v[2 * n] - v[2 * k];
        dy[k] = v[2 * n + 1] - v[2 * k + 1];
        length[k] = std::hypot(dx[k], dy[k]);
    }
    const int diagonal = length[0] > length[1] ? (length[0] > length[2] ? 0 : 2) : (length[1] > length[2] ? 1 : 2);
    const int d0 = diagonal, d1 = (diagonal + 1) % 3, side_a = (diagonal + 1) % 3, side_b = (diagonal + 2) % 3;
    const float cx = (v[2 * d0] + v[2 * d1]) / 2, cy = kScreenH - (v[2 * d0 + 1] + v[2 * d1 + 1]) / 2;
    // The unturned picture: a knob's quad turns about its centre, its picture stays in that square.
    const bool a_upright = std::fabs(dy[side_a]) > std::fabs(dx[side_a]);
    const float half_w = (a_upright ? length[side_b] : length[side_a]) / 2;
    const float half_h = (a_upright ? length[side_a] : length[side_b]) / 2;
    // The pixels whose centres lie inside, as OpenGL fills a polygon.
    out->left = static_cast<int>(std::ceil(cx - half_w - 0.5f));
    out->right = static_cast<int>(std::ceil(cx + half_w - 0.5f)) - 1;
    out->top = static_cast<int>(std::ceil(cy - half_h - 0.5f));
    out->bottom = static_cast<int>(std::ceil(cy + half_h - 0.5f)) - 1;
    return true;
}

SPRITE* pointed(OBJET& panel, int x, int y)
{
    mouse_x = x;
    mouse_y = y;
    return panel.get_pointed_object();
}

// Place in the view: later children lie on top.
int depth(const OBJET& panel, const SPRITE* s)
{
    for (std::size_t i = 0; i < panel.current->size(); i++)
        if ((*panel.current)[i].get() == s)
            return static_cast<int>(i);
    return -1;
}

std::string view_name(const OBJET& panel) { return std::string(panel.name) + " view " + std::to_string(panel.view_mode); }

// Each corner pixel of the picture finds the widget, or one drawn over it there; the pixels just outside
// its four sides never find it.
void check_widget(OBJET& panel, SPRITE& s, const Pixels& p, int* checked)
{
    const std::string where = view_name(panel) + " at " + std::to_string(static_cast<int>(panel.x)) + "," +
                              std::to_string(static_cast<int>(panel.y)) + ": " + s.NAME;
    for (const auto& [x, y] : {std::pair{p.left, p.top}, {p.right, p.top}, {p.left, p.bottom}, {p.right, p.bottom}}) {
        SPRITE* found = pointed(panel, x, y);
        EXPECT_TRUE(found == &s || (found && depth(panel, found) > depth(panel, &s)))
            << where << " not found at its drawn pixel " << x << "," << y;
        (*checked)++;
    }
    const int cx = (p.left + p.right) / 2, cy = (p.top + p.bottom) / 2;
    for (const auto& [x, y] : {std::pair{p.left - 1, cy}, {p.right + 1, cy}, {cx, p.top - 1}, {cx, p.bottom + 1}})
        EXPECT_NE(pointed(panel, x, y), &s) << where << " found at " << x << "," << y << ", outside its picture";
}

} // namespace

TEST(HitRectangles, EveryWidgetOfEveryPanelAnswersOnExactlyThePixelsItIsDrawnOn)
{
    open_gl_screen();
    reset_gl_screen();
    if (bibliotheque_graphique->get_index_image("KNOB") < 0)
        bibliotheque_graphique->load_ZIM("GFX/zmodular.zim");
    OrthoMode(0, 0, kScreenW, kScreenH);
    fill_NOTE2FREQ();
    GENERATOR* outer = gen;
    gen = new GENERATOR("docs/panels.zsy");
    PanelList panels;
    initialise_gui_from_current(panels);
    int checked = 0;
    // Scrolling moves the panels: a few places, each keeping the largest panel inside the window.
    const struct {
        float x, y;
    } places[] = {{0, 0}, {263, 517}, {7, 263}};
    for (OBJET* panel : panels) {
        for (int mode : {1, 2, 4}) {
            panel->toggle_view_mode(mode);
            for (const auto& place : places) {
                panel->x = place.x;
                panel->y = place.y;
                // A copy: stepping a panel may not add or drop widgets, but the view is walked safely.
                std::vector<SPRITE*> widgets;
                for (auto& child : *panel->current)
                    widgets.push_back(child.get());
                for (SPRITE* s : widgets) {
                    s->evolue();
                    Pixels p{};
                    if (dynamic_cast<LABEL*>(s) || std::strstr(s->sprite_NAME, "FOND") || !drawn_pixels(*panel, *s, &p))
                        continue;
                    // The reduced view draws no widget, and none answers there.
                    if (panel->view_mode == 2) {
                        EXPECT_EQ(pointed(*panel, (p.left + p.right) / 2, (p.top + p.bottom) / 2), nullptr)
                            << view_name(*panel) << ": " << s->NAME;
                        continue;
                    }
                    check_widget(*panel, *s, p, &checked);
                }
            }
        }
        panel->toggle_view_mode(1);
    }
    PerspectiveMode();
    release_panels(panels);
    delete gen;
    gen = outer;
    // Every class's controls were reached: the sequencer alone has hundreds.
    EXPECT_GT(checked, 4000);
}
