/*
 * Builds editor panels from patches put together in memory and checks where they stand, what they
 * are called and how they react. A test fills the patch of a Scene and calls build(), which points
 * the global gen at that patch and fills the panel list; layout() then reduces the list to Placed
 * values, so one comparison covers kind, name, position and order. The later tests work on the
 * panels themselves: turning them round, drawing them with and without stepping, and reloading a
 * sub-patch through its question. They also check the globals gen, sequenceurs_gui,
 * BACK_VIEW_TOGGLE and CALLBACK_READY.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/effects_gui.h"
#include "editor/scene.h"
#include "editor/seq_gui.h"
#include "editor/sound_gui.h"
#include "editor/values_gui.h"
#include "editor/window_ask.h"
#include "engine/delay.h"
#include "engine/formant.h"
#include "engine/generator.h"
#include "engine/mixer_values.h"
#include "engine/sequencer.h"
#include "engine/vco.h"
#include "host/wave_viewer.h"
#include "patchfile/patch_messages.h"
#include "panel_fixture.h"

namespace {

struct Placed {
    std::string kind;
    std::string name;
    float x, y;
    // Positions are compared exactly, with no tolerance: expected values such as 167.5 have an
    // exact float form.
    bool operator==(const Placed& o) const { return kind == o.kind && name == o.name && x == o.x && y == o.y; }
};

// Lets GoogleTest print a readable panel list when a comparison of layouts fails.
std::ostream& operator<<(std::ostream& out, const Placed& p)
{
    return out << p.kind << " " << p.name << " (" << p.x << ", " << p.y << ")";
}

// Finds the kind from the object's dynamic type. A null pointer or a type not listed here gives
// "other".
std::string kind_of(const OBJET* p)
{
    if (dynamic_cast<const KEYBOARD_GUI*>(p))
        return "keyboard";
    if (dynamic_cast<const VCO_GUI*>(p))
        return "vco";
    if (dynamic_cast<const CONSTANTE_GUI*>(p))
        return "constant";
    if (dynamic_cast<const SEQ_GUI*>(p))
        return "sequencer";
    if (dynamic_cast<const GENERATOR_GUI*>(p))
        return "subpatch";
    if (dynamic_cast<const FORMANT_VCF_GUI*>(p))
        return "formant";
    if (dynamic_cast<const PHASER_GUI*>(p))
        return "phaser";
    if (dynamic_cast<const DELAY_GUI*>(p))
        return "delay";
    return "other";
}

// Keeps the order of the list, so a test that compares layouts also fixes which panel comes first.
std::vector<Placed> layout(const PanelList& panels)
{
    std::vector<Placed> all;
    for (const OBJET* p : panels)
        all.push_back({kind_of(p), p->name, p->x, p->y});
    return all;
}

// Builds the scene of a patch made in place, as the editor builds it from the playing patch.
struct Scene {
    GENERATOR patch;
    PanelList panels;
    // The destructor's body runs before the members are destroyed, so the panels are released
    // while the patch they were built from still exists.
    ~Scene() { release_panels(panels); }
    void build()
    {
        // The builder is handed only the list to fill and takes the patch from gen, so gen has to
        // be set first.
        gen = &patch;
        initialise_gui_from_current(panels);
    }
};

} // namespace

// Oscillators stand 142.5 rows apart: 25, then 167.5, then 310. Their column starts at 120, right
// of the keyboards' at 0.
TEST(Scene, ColumnsByKindNamedAndStackedAsTheLayoutSays)
{
    Scene s;
    for (int i = 0; i < 2; i++)
        s.patch.keyboards.push_back(new KEYBOARD);
    for (int i = 0; i < 3; i++)
        s.patch.vcos.push_back(new VCO);
    s.build();
    // Built keyboards first, inserted at the front: the last oscillator leads the list. Keyboards, with their
    // keys 140 rows tall, stand 150 apart.
    EXPECT_EQ(layout(s.panels), (std::vector<Placed>{{"vco", "2", 120, 310},
                                                     {"vco", "1", 120, 167.5f},
                                                     {"vco", "0", 120, 25},
                                                     {"keyboard", "1", 0, 200},
                                                     {"keyboard", "0", 0, 50}}));
}

TEST(Scene, NamesFollowTheCounterAcrossKinds)
{
    Scene s;
    s.patch.keyboards.push_back(new KEYBOARD);
    s.patch.vcos.push_back(new VCO);
    s.patch.vcos.push_back(new VCO);
    s.patch.constantes.push_back(new CONSTANTE(1.0f));
    s.build();
    // One keyboard: N = 1; two oscillators named 0 and 1 set N to 1, and their count makes it 3.
    EXPECT_EQ(layout(s.panels), (std::vector<Placed>{{"constant", "3", 330, 50},
                                                     {"vco", "1", 120, 167.5f},
                                                     {"vco", "0", 120, 25},
                                                     {"keyboard", "0", 0, 50}}));
}

// The effects' columns follow the filters' (none here), each as wide as its panel, their panels 120 rows apart.
TEST(Scene, EffectsGetColumnsAfterTheFilters)
{
    Scene s;
    s.patch.formant_filters.push_back(new FORMANT_PCF);
    s.patch.formant_filters.push_back(new FORMANT_PCF);
    s.patch.phasers.push_back(new PHASER);
    s.patch.delays.push_back(new SFX_DELAY);
    s.patch.constantes.push_back(new CONSTANTE(1.0f));
    s.build();
    // Here the names run on from kind to kind: formants 0 and 1, phaser 2, delay 3, constant 4.
    // The columns add up the widths before them: 200 for the formants, 250 for the phaser and 160
    // for the delay put the constant at 610.
    EXPECT_EQ(layout(s.panels), (std::vector<Placed>{{"constant", "4", 610, 50},
                                                     {"delay", "3", 450, 50},
                                                     {"phaser", "2", 200, 50},
                                                     {"formant", "1", 0, 170},
                                                     {"formant", "0", 0, 50}}));
}

TEST(Scene, SubpatchesGetTheirOwnSceneAndGenComesBack)
{
    Scene s;
    auto* sub = new GENERATOR;
    sub->vcos.push_back(new VCO);
    s.patch.generators.push_back(sub);
    s.patch.sequencers.push_back(new SEQUENCER);
    s.build();
    // Building the sub-patch's own panels must not leave gen on the sub-patch.
    EXPECT_EQ(gen, &s.patch);
    ASSERT_EQ(s.panels.size(), 2u);
    auto* panel = dynamic_cast<GENERATOR_GUI*>(s.panels[0]);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->x, 440);
    // The inner scene starts afresh: its oscillator is named 0 and stands in the first column,
    // wherever the sub-patch's panel is in the outer scene.
    EXPECT_EQ(layout(panel->panels), (std::vector<Placed>{{"vco", "0", 0, 25}}));
    EXPECT_EQ(sequenceurs_gui, (std::vector<SEQ_GUI*>{dynamic_cast<SEQ_GUI*>(s.panels[1])}));

    // Building again releases the old panels, and their sequencer panels leave the registry.
    s.build();
    // A size of 2 would mean that the first build's sequencer panel was still registered.
    EXPECT_EQ(sequenceurs_gui.size(), 1u);
    EXPECT_EQ(sequenceurs_gui[0], s.panels[1]);
}

TEST(Scene, BackViewToggleAndSteppedDrawing)
{
    Scene s;
    s.patch.vcos.push_back(new VCO);
    s.patch.constantes.push_back(new CONSTANTE(1.0f));
    s.build();
    EXPECT_EQ(toggle_FILS_view(s.panels), 2);
    EXPECT_EQ(BACK_VIEW_TOGGLE, 1);
    for (const OBJET* p : s.panels)
        EXPECT_EQ(p->view_mode, 4);
    // The second toggle also puts the global back to 0, the front view.
    toggle_FILS_view(s.panels);
    EXPECT_EQ(BACK_VIEW_TOGGLE, 0);
    for (const OBJET* p : s.panels) {
        EXPECT_EQ(p->view_mode, 1);
        EXPECT_EQ(p->current, &p->children);
    }

    // With step 0 the panels are drawn but not stepped: their messages wait.
    OBJET* panel = s.panels[0];
    panel->ajoute_message(text_message("SLD_DOWN", nullptr));
    draw_all_modules(0, 0, s.panels, 0, 0, 0, 1, 0);
    EXPECT_EQ(panel->messages.size(), 1u);
    // Whatever the stepped panels print is captured and dropped, to keep it out of the test's
    // output.
    testing::internal::CaptureStdout();
    draw_all_modules(0, 0, s.panels, 0, 0, 0, 1, 1);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(panel->messages.empty());
    // A panel far outside the window is not stepped.
    panel->x = 5000;
    // Stepping is still on in this call, so only the panel's position can keep the message
    // waiting.
    panel->ajoute_message(text_message("SLD_DOWN", nullptr));
    draw_all_modules(0, 0, s.panels, 0, 0, 0, 1, 1);
    EXPECT_EQ(panel->messages.size(), 1u);
}

TEST(Scene, ASubpatchReloadRebuildsItsPanels)
{
    Scene s;
    auto* sub = new GENERATOR;
    copy_name(sub->name, "VOICE");
    sub->vcos.push_back(new VCO);
    s.patch.generators.push_back(sub);
    s.build();
    auto* panel = dynamic_cast<GENERATOR_GUI*>(s.panels[0]);
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->panels.size(), 1u);
    EXPECT_EQ(caption(*panel, "label_ZSY_NAME"), "none");  // built, not read from a file
    // Set beforehand so that the loop can check that it is 1 again after every answer, failed
    // reads included.
    CALLBACK_READY.store(1);
    // RELOAD asks in the window for the file, offering the one it plays; a file that cannot be read changes nothing.
    const struct {
        // The rows build on each other, as the sub-patch is not reset between them. Failed reads
        // leave the offer at "ZSY/"; once vco.zsy is loaded it becomes the offer, and the empty
        // answer after it still finds 4 oscillators and 6 panels. A readable patch without modules
        // counts as a success and empties the panel.
        const char* typed;
        const char* offered;
        const char* said;
        std::size_t vcos, panels;
        const char* shown;
    } answers[] = {
        {"ZSY/no such patch.zsy", "ZSY/", "Cannot read ZSY/no such patch.zsy: VOICE keeps its modules", 1, 1, "none"},
        {"ZSY", "ZSY/", "Cannot read ZSY: VOICE keeps its modules", 1, 1, "none"},
        {"ZSY/vco.zsy", "ZSY/", "VOICE plays ZSY/vco.zsy", 4, 6, "ZSY/vco.zsy"},
        {"", "ZSY/vco.zsy", "Cannot read a file without a name: VOICE keeps ZSY/vco.zsy", 4, 6, "ZSY/vco.zsy"},
        {"ZSY/empty.zsy", "ZSY/vco.zsy", "VOICE plays ZSY/empty.zsy", 0, 0, "ZSY/empty.zsy"},
    };
    for (const auto& a : answers) {
        click(*panel, "AFFICHAGE_TYPE_ONDE");
        NameQuestion question;
        // Stops the test if the click asked nothing, since the answer below needs a real question.
        ASSERT_TRUE(take_question(question)) << a.typed;
        EXPECT_EQ(question.text, a.offered) << a.typed;
        testing::internal::CaptureStdout();
        // Answering does the reload on the spot and returns the line to show, so the checks below
        // already see its result.
        EXPECT_EQ(question.answer(a.typed), a.said);
        testing::internal::GetCapturedStdout();
        take_patch_messages();
        // sub and panel are the pointers taken before the first reload: a reload refills the same
        // sub-patch and panel instead of replacing them.
        EXPECT_EQ(sub->vcos.size(), a.vcos) << a.typed;
        EXPECT_EQ(panel->panels.size(), a.panels) << a.typed;
        EXPECT_EQ(caption(*panel, "label_ZSY_NAME"), a.shown) << a.typed;
        EXPECT_EQ(CALLBACK_READY.load(), 1);
        EXPECT_EQ(gen, &s.patch);
    }
}
