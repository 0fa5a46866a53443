// Tests: the project's demo patches shown as the editor shows them, their pictures loaded.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/scene_view.h"
#include "engine/generator.h"
#include "engine/note_table.h"
#include "gfx/zeb_draw.h"
#include "gl_screen.h"

// A demo patch shown as the editor shows it: its pictures loaded, so that every view has its real size. The patch is
// the current one while it lives.
struct Shown {
    explicit Shown(const std::string& path) : patch(path.c_str())
    {
        gen = &patch;
        initialise_gui_from_current(scene.panels);
        view.lay_out();
    }
    ~Shown()
    {
        release_panels(scene.panels);
        gen = outer;
    }
    Shown(const Shown&) = delete;
    Shown& operator=(const Shown&) = delete;

    GENERATOR* outer = gen;
    GENERATOR patch;
    GENERATOR_GUI scene{&patch, 0, 0, "0"};
    SceneView view{scene, kScreenW, kScreenH};
};

inline void load_pictures()
{
    open_gl_screen();
    if (bibliotheque_graphique->get_index_image("KNOB") < 0)
        bibliotheque_graphique->load_ZIM("GFX/zmodular.zim");
    fill_NOTE2FREQ();
}

inline std::vector<std::string> demo_patches()
{
    std::vector<std::string> all;
    for (const auto& entry : std::filesystem::directory_iterator("ZSY"))
        if (entry.path().extension() == ".zsy")
            all.push_back(entry.path().string());
    std::sort(all.begin(), all.end());
    return all;
}
