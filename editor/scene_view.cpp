#include "editor/scene_view.h"

#include <GL/gl.h>
#include <algorithm>
#include <limits>
#include <vector>

#include "editor/scene_wires.h"

namespace {

constexpr float kScrollStep = 64.0f;
// Room around the scene, between a column's jacks and the next column's (where the names of the next
// column's inputs show beside this column's outputs), and between stacked panels (more than a panel's shadow).
constexpr float kMargin = 8.0f;
constexpr float kWireGap = 56.0f;
constexpr float kRowGap = 16.0f;

// A panel with what the layout needs of its connections.
struct Node {
    OBJET* panel;
    std::vector<int> sources;
    std::vector<int> targets;
    int jack_rows = 0;
    int depth = -1;
    int state = 0;  // 0 not seen, 1 being measured, 2 measured
};

// The longest chain of sources that feeds a panel; a source that closes a loop does not count.
int depth_of(std::vector<Node>& nodes, int i)
{
    Node& n = nodes[i];
    if (n.state == 1)
        return -1;
    if (n.state == 0) {
        n.state = 1;
        int depth = 0;
        for (int s : n.sources)
            depth = std::max(depth, depth_of(nodes, s) + 1);
        nodes[i].depth = depth;
        nodes[i].state = 2;
    }
    return nodes[i].depth;
}

std::vector<Node> nodes_of(const GENERATOR_GUI& scene)
{
    std::vector<Node> nodes;
    std::map<const OBJET*, int> index;
    // The order the panels were built in: by kind, then as the patch lists them.
    for (auto p = scene.panels.rbegin(); p != scene.panels.rend(); ++p) {
        index[*p] = static_cast<int>(nodes.size());
        nodes.push_back({*p, {}, {}, jack_rows(*p)});
    }
    for (const Connection& c : connections(scene)) {
        const auto from = index.find(c.from.panel), to = index.find(c.to.panel);
        if (from == index.end() || to == index.end())
            continue;
        Node &source = nodes[from->second], &target = nodes[to->second];
        if (from->second != to->second) {
            target.sources.push_back(from->second);
            source.targets.push_back(to->second);
        }
    }
    for (int i = 0; i < static_cast<int>(nodes.size()); i++)
        depth_of(nodes, i);
    // A panel that nothing feeds stands just left of the first panel it feeds, not far away at the start.
    for (Node& n : nodes)
        if (n.sources.empty() && !n.targets.empty()) {
            int nearest = std::numeric_limits<int>::max();
            for (int t : n.targets)
                nearest = std::min(nearest, nodes[t].depth);
            n.depth = std::max(n.depth, nearest - 1);
        }
    return nodes;
}

// A column's panels ordered by the height of what feeds them, so that wires cross as little as they can.
void order_column(std::vector<int>& column, const std::vector<Node>& nodes, const std::map<const OBJET*, Box>& placed)
{
    std::map<int, float> level;
    for (int i : column) {
        float sum = 0;
        int count = 0;
        for (int s : nodes[i].sources)
            if (const auto p = placed.find(nodes[s].panel); p != placed.end()) {
                sum += p->second.y + p->second.h / 2;
                count++;
            }
        level[i] = count ? sum / static_cast<float>(count) : std::numeric_limits<float>::max();
    }
    std::stable_sort(column.begin(), column.end(), [&level](int a, int b) { return level[a] < level[b]; });
}

} // namespace

SceneView::SceneView(GENERATOR_GUI& scene, int width, int height)
    : scene_(scene), width_(static_cast<float>(width)), height_(static_cast<float>(height))
{
}

void SceneView::lay_out()
{
    std::vector<Node> nodes = nodes_of(scene_);
    std::vector<std::vector<int>> columns;
    for (int i = 0; i < static_cast<int>(nodes.size()); i++) {
        const auto depth = static_cast<std::size_t>(nodes[i].depth);
        columns.resize(std::max(columns.size(), depth + 1));
        columns[depth].push_back(i);
    }
    places_.clear();
    float x = kMargin;
    scene_h = 0;
    for (auto& column : columns) {
        order_column(column, nodes, places_);
        float widest = 0, y = kMargin;
        for (int i : column) {
            const OBJET& p = *nodes[i].panel;
            places_[&p] = {x + kJackStrip, y, p.w, p.h};
            widest = std::max(widest, p.w);
            y += std::max(p.h, jacks_depth(nodes[i].jack_rows)) + kRowGap;
        }
        scene_h = std::max(scene_h, y - kRowGap + kMargin);
        x += kJackStrip + widest + kJackStrip + kWireGap;
    }
    scene_w = columns.empty() ? 0 : x - kWireGap + kMargin;
    scroll_to(scroll_x, scroll_y);
}

bool SceneView::follow_views()
{
    bool same = places_.size() == scene_.panels.size();
    for (const OBJET* p : scene_.panels) {
        const auto place = places_.find(p);
        same = same && place != places_.end() && place->second.w == p->w && place->second.h == p->h;
    }
    if (!same)
        lay_out();
    return !same;
}

void SceneView::scroll_to(float x, float y)
{
    scroll_x = std::clamp(x, 0.0f, std::max(0.0f, scene_w - width_));
    scroll_y = std::clamp(y, 0.0f, std::max(0.0f, scene_h - height_));
    // Scrolling moves the panels themselves, so that pointing at them stays exact.
    for (OBJET* p : scene_.panels)
        if (const auto place = places_.find(p); place != places_.end()) {
            p->x = place->second.x - scroll_x;
            p->y = place->second.y - scroll_y;
        }
}

void SceneView::show(const OBJET* panel)
{
    const auto place = places_.find(panel);
    if (place == places_.end())
        return;
    const Box& b = place->second;
    // Scrolled the least that shows the panel with its jacks, its top-left first when it is larger than the window.
    const auto nearest = [](float scroll, float from, float to, float window) {
        return to - scroll > window ? std::min(from, to - window) : std::min(scroll, from);
    };
    scroll_to(nearest(scroll_x, b.x - kJackStrip, b.x + b.w + kJackStrip, width_),
              nearest(scroll_y, b.y, b.y + b.h, height_));
}

bool SceneView::key(SDLKey key)
{
    switch (key) {
    case SDLK_LEFT:
        scroll_to(scroll_x - kScrollStep, scroll_y);
        return true;
    case SDLK_RIGHT:
        scroll_to(scroll_x + kScrollStep, scroll_y);
        return true;
    case SDLK_UP:
        scroll_to(scroll_x, scroll_y - kScrollStep);
        return true;
    case SDLK_DOWN:
        scroll_to(scroll_x, scroll_y + kScrollStep);
        return true;
    case SDLK_HOME:
        scroll_to(0, 0);
        return true;
    case SDLK_b:
        toggle_FILS_view(scene_.panels);
        lay_out();
        return true;
    default:
        return false;
    }
}

void SceneView::draw(bool wires)
{
    draw_once(wires, 1);
    // A panel changed its view as it stepped: the scene laid out anew is drawn at once.
    if (follow_views())
        draw_once(wires, 0);
}

void SceneView::draw_region(bool wires, const Box& box, const std::function<void()>& over)
{
    glEnable(GL_SCISSOR_TEST);
    // OpenGL counts rows from the window's foot.
    glScissor(static_cast<GLint>(box.x), static_cast<GLint>(height_ - box.y - box.h), static_cast<GLsizei>(box.w),
              static_cast<GLsizei>(box.h));
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (wires)
        draw_cables(lowest_cable_row());
    std::vector<OBJET*> under;
    for (auto p = scene_.panels.rbegin(); p != scene_.panels.rend(); ++p)
        if (drawn_box(**p).overlaps(box))
            under.push_back(*p);
    for (OBJET* p : under) {
        p->toggle_all_draw_flag(1);
        p->Draw_Shadow();
    }
    for (OBJET* p : under)
        p->Draw_Scene(nullptr, 1);
    if (wires)
        draw_jacks(&box);
    over();
    glDisable(GL_SCISSOR_TEST);
}

// Down to the scene's foot, so that scrolling shows all of every cable.
int SceneView::lowest_cable_row() const { return static_cast<int>(std::max(scene_h, height_) - scroll_y) - 1; }

void SceneView::draw_once(bool wires, int step)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (wires) {
        rebuild_wires(scene_);
        draw_cables(lowest_cable_row());
    }
    // The window is cleared before each drawing, so every widget is drawn each time.
    for (OBJET* p : scene_.panels)
        p->toggle_all_draw_flag(1);
    // The stepping pass draws the shadows as it steps.
    if (!step)
        for (auto p = scene_.panels.rbegin(); p != scene_.panels.rend(); ++p)
            (*p)->Draw_Shadow();
    draw_all_modules(0, 0, scene_.panels, 0, 0, 0, 1, step);
    if (wires)
        draw_jacks();
}
