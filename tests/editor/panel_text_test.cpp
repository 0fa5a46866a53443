// Readouts and names in the window's own fonts: every value a control reaches fits its readout, drawn clear
// of its neighbour; every name is whole or shortened with an ellipsis, and no two modules look alike.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "editor/effects_gui.h"
#include "editor/scene.h"
#include "editor/seq_gui.h"
#include "editor/sound_gui.h"
#include "editor/values_gui.h"
#include "engine/delay.h"
#include "engine/formant.h"
#include "engine/generator.h"
#include "engine/mixer_values.h"
#include "engine/note_table.h"
#include "engine/pcf.h"
#include "engine/sampler.h"
#include "engine/sequencer.h"
#include "engine/vca.h"
#include "engine/vco.h"
#include "gfx/font_engine.h"
#include "gfx/zeb_draw.h"
#include "gl_screen.h"
#include "panel_fixture.h"

namespace {

// The window, the pictures and the fonts the editor draws with.
void start_2d()
{
    // Can be called before every test: the pictures load only while KNOB is unknown and the fonts
    // only while none is loaded. What the font loader prints is captured and dropped.
    open_gl_screen();
    if (bibliotheque_graphique->get_index_image("KNOB") < 0)
        bibliotheque_graphique->load_ZIM("GFX/zmodular.zim");
    if (FONTS.font_count == 0) {
        testing::internal::CaptureStdout();
        FONTS.Load_Fonts("Zeb_Engine/FONTS.TXT");
        testing::internal::GetCapturedStdout();
    }
    reset_gl_screen();
    glDisable(GL_DEPTH_TEST);
    OrthoMode(0, 0, kScreenW, kScreenH);
}

// Matches the readouts' colour 0xFFB347, whose red of 255 stands 184 above its blue of 71. White
// or grey text has no such gap and is not counted.
bool amber(const Rgb& p) { return p.r > 150 && p.r - p.b > 90; }

// One panel's front view with the values its controls reach at their ends.
struct Extreme {
    // Builds the panel only when its turn comes in the loop. The lambdas hold the modules by
    // reference, so the modules have to outlive the table.
    std::function<std::unique_ptr<OBJET>()> make;
    std::function<void(OBJET&)> view;  // turns the panel to the view looked at
    // Keys are short names, without the panel's own name in front.
    std::map<std::string, double> shown;  // readout -> the value it must show
};

// A readout shows its value to three significant figures at least.
void expect_value(const std::string& caption, double v, const std::string& what)
{
    // The whole caption must be a number: strtod has to stop at the terminator, so a cut or a
    // stray letter fails. An empty caption would also stop there, hence the separate test for it.
    char* end = nullptr;
    const double read = std::strtod(caption.c_str(), &end);
    EXPECT_TRUE(end && *end == '\0' && !caption.empty()) << what << " shows [" << caption << "]";
    // The margin is half a percent, but at least 0.005: 61.7 for 12340, and 0.005 for 0.99.
    EXPECT_NEAR(read, v, std::max(0.005, std::fabs(v) * 0.005)) << what << " shows [" << caption << "]";
}

} // namespace

TEST(PanelText, EveryReadoutHoldsTheValuesItsControlReachesClearOfItsNeighbour)
{
    start_2d();
    // The first argument is the volume, the second the frequency. The fields are set straight on
    // the modules, before any panel exists, so the panels have only to show them.
    VCO vco(22050.0f, 12340.0f, WAVE_SINE);
    vco.phase_offset = -359;
    vco.pwm = 0.0005f;
    // A second oscillator takes the opposite ends, which one module cannot hold at the same time:
    // a tiny volume and a huge pulse width.
    VCO wide(0.0005f, 22050.0f, WAVE_SINE);
    wide.pwm = 22050.0f;
    PCF pcf;
    pcf.hicut = 12001;
    pcf.gain = -123.4f;
    pcf.q = 0.001f;
    pcf.amount = 0.95f;
    // Sustain is left as the module starts out, and the table below expects it to read 1.
    VCA vca;
    vca.attack = 9999;
    vca.decay = 180;
    vca.release = 1000;
    SAMPLER sampler;
    sampler.speed = -22049.0f;
    sampler.volume = 22050.0f;
    sampler.offset = -359;
    CONSTANTE constant(-22050.5f);
    VARIABLE variable(-12345.678f);
    VALEUR value;
    value.shown = -0.000123f;
    MIXER mixer;
    // Channels count from 0 here and from 1 on the panel: volume[23] is shown by LABEL_CANAL_24.
    mixer.volume[23] = 12.5f;
    mixer.volume[0] = 0.555f;
    SEQUENCER seq;
    // A step's volume stays within 0 to 9.9, its length within 1/16 to 512.
    seq.partition.volume[0][0] = 9.9f;
    // The second index is the step, from 0, so this one appears in LABEL_TXT_2_LENGHT and step 31
    // in LABEL_TXT_32_LENGHT.
    seq.partition.length[0][1] = 0.0625f;
    seq.partition.length[0][31] = 512.0f;
    // Two dividers are shown side by side: the partition's in LABEL_DIVIDER and the sequencer's
    // own in LABEL_WISHED_DIVIDER.
    seq.partition.divider[0] = 0.0625f;
    seq.divider = 128.0f;
    // The effects' knobs keep to grids: hundredths, tenths of a decade of hertz or milliseconds.
    FORMANT_PCF formant;
    formant.mix = 0.99f;
    PHASER phaser;
    phaser.set_rate(0.011);
    // The minimum is put above the maximum, and the readouts are expected to show both as they
    // were set.
    phaser.set_min(22050);
    phaser.set_max(9990);
    phaser.feedback = -0.99f;
    phaser.depth = 0.99f;
    PHASER fast;
    fast.set_rate(19);
    fast.set_min(10);
    fast.set_max(10.1);
    SFX_DELAY delay;
    delay.set_time(2000);
    delay.feedback = 0.99f;
    delay.mix = 0.01f;
    // The short time needs two decimals where 2000 needs none, so both shapes of the number are
    // tried in the same readout.
    SFX_DELAY short_delay;
    short_delay.set_time(1.01f);
    const auto front = [](OBJET& p) { p.toggle_view_mode(1); };
    // The sampler is listed twice because two of its views carry the same readouts. A label left
    // out of a row's map has no value to match, but the loop below still measures its width.
    const Extreme panels[] = {
        {[&] { return std::make_unique<VCO_GUI>(&vco, 0, 0, "0"); }, front,
         {{"LABEL_FREQUENCE", 12340}, {"LABEL_VOLUME", 22050}, {"LABEL_PHASE", -359}, {"LABEL_PWM", 0.001}}},
        {[&] { return std::make_unique<VCO_GUI>(&wide, 0, 0, "1"); }, front,
         {{"LABEL_FREQUENCE", 22050}, {"LABEL_VOLUME", 0.0005}, {"LABEL_PWM", 22050}}},
        {[&] { return std::make_unique<VCF_GUI>(&pcf, 0, 0, "0"); }, front,
         {{"LABEL_HICUTOFF", 12001}, {"LABEL_GAIN", -123.4}, {"LABEL_QRATIO", 0.001}, {"LABEL_LEVEL", 0.95}}},
        {[&] { return std::make_unique<VCA_GUI>(&vca, 0, 0, "0"); }, front,
         {{"LABEL_ATTACK", 9999}, {"LABEL_DECAY", 180}, {"LABEL_SUSTAIN", 1}, {"LABEL_RELEASE", 1000}}},
        {[&] { return std::make_unique<SAMPLER_GUI>(&sampler, 0, 0, "0"); }, [](OBJET& p) { p.toggle_view_mode(2); },
         {{"LABEL_FREQUENCE", -22049}, {"LABEL_VOLUME", 22050}, {"LABEL_PHASE", -359}}},
        {[&] { return std::make_unique<SAMPLER_GUI>(&sampler, 0, 0, "0"); }, front,
         {{"LABEL_FREQUENCE", -22049}, {"LABEL_VOLUME", 22050}, {"LABEL_PHASE", -359}}},
        {[&] { return std::make_unique<CONSTANTE_GUI>(&constant, 0, 0, "0"); }, front,
         {{"LABEL_CST_VALUE", -22050.5}}},
        {[&] { return std::make_unique<VARIABLE_GUI>(&variable, 0, 0, "0"); }, front,
         {{"LABEL_VAR_VALUE", -12345.7}}},
        {[&] { return std::make_unique<VALEUR_GUI>(&value, 0, 0, "0"); }, front, {{"LABEL_CST_VALUE", -0.000123}}},
        {[&] { return std::make_unique<MIXER_GUI>(&mixer, 0, 0, "0"); }, front,
         {{"LABEL_CANAL_24", 12.5}, {"LABEL_CANAL_1", 0.555}}},
        {[&] { return std::make_unique<SEQ_GUI>(&seq, 0, 0, "0"); }, front,
         {{"LABEL_TXT_1_VOL", 9.9}, {"LABEL_TXT_2_LENGHT", 0.0625}, {"LABEL_TXT_32_LENGHT", 512},
          {"LABEL_DIVIDER", 0.0625}, {"LABEL_WISHED_DIVIDER", 128}}},
        {[&] { return std::make_unique<FORMANT_VCF_GUI>(&formant, 0, 0, "0"); }, front, {{"LABEL_MIX", 0.99}}},
        {[&] { return std::make_unique<PHASER_GUI>(&phaser, 0, 0, "0"); }, front,
         {{"LABEL_RATE", 0.011}, {"LABEL_MIN", 22050}, {"LABEL_MAX", 9990}, {"LABEL_FEEDBACK", -0.99},
          {"LABEL_DEPTH", 0.99}}},
        {[&] { return std::make_unique<PHASER_GUI>(&fast, 0, 0, "0"); }, front,
         {{"LABEL_RATE", 19}, {"LABEL_MIN", 10}, {"LABEL_MAX", 10.1}}},
        {[&] { return std::make_unique<DELAY_GUI>(&delay, 0, 0, "0"); }, front,
         {{"LABEL_TIME", 2000}, {"LABEL_FEEDBACK", 0.99}, {"LABEL_MIX", 0.01}}},
        {[&] { return std::make_unique<DELAY_GUI>(&short_delay, 0, 0, "0"); }, front, {{"LABEL_TIME", 1.01}}},
    };
    for (const Extreme& e : panels) {
        std::unique_ptr<OBJET> panel = e.make();
        e.view(*panel);
        panel->x = 20;
        panel->y = 40;
        // The frame has to run after the view is chosen and before the captions are read, so that
        // they hold the module's present values for that view.
        panel->evolue();
        const std::string what = panel->sprite_NAME;
        for (const auto& [label, v] : e.shown)
            expect_value(caption(*panel, label.c_str()), v, what + " " + label);
        panel->toggle_all_draw_flag(1);
        panel->Draw_Scene(nullptr, 1);
        PerspectiveMode();
        const Shot shot(GL_BACK);
        // Goes through the labels of the view now shown, names and fixed texts included, not just
        // the readouts listed in the table.
        for (const auto& child : *panel->current) {
            const auto* l = dynamic_cast<const LABEL*>(child.get());
            if (!l)
                continue;
            // The width in pixels, counted from the label's left edge, that its text may take.
            const int room = room_of(*panel, *l);
            EXPECT_LE(text_width(*l, l->caption), room) << what << " " << l->NAME << " [" << l->caption << "]";
            // The pixels are examined only for listed readouts drawn in amber. Skipping the
            // panel's name and the one character after it leaves the short name the map is keyed
            // by.
            if (!e.shown.count(l->NAME + std::strlen(panel->name) + 1) || l->colour != 0xFFB347)
                continue;
            // Drawn: the readout's text, and nothing of it in the columns that part it from its neighbour.
            const int left = static_cast<int>(panel->x + l->x), top = static_cast<int>(panel->y + l->y);
            // Rows run from 4 above the label's top to 29 below it, which leaves slack for where
            // the font puts its glyphs. Amber counts as lit up to column left + room, and as
            // beyond in the three columns after that.
            int lit = 0, beyond = 0;
            for (int row = top - 4; row < top + 30; row++) {
                for (int x = left; x <= left + room; x++)
                    lit += amber(shot.at(x, row));
                for (int x = left + room + 1; x < left + room + 4; x++)
                    beyond += amber(shot.at(x, row));
            }
            // Without this a readout that was not drawn at all would pass the next check, as it
            // leaves no amber beyond its room either.
            EXPECT_GT(lit, 10) << what << " " << l->NAME;
            EXPECT_EQ(beyond, 0) << what << " " << l->NAME << " [" << l->caption << "]";
        }
        // The next panel is drawn at the same place, so this one's pixels must not stay for its
        // shot. The mode goes back to 2D, since PerspectiveMode was called before the shot.
        OrthoMode(0, 0, kScreenW, kScreenH);
        reset_gl_screen();
        glDisable(GL_DEPTH_TEST);
        OrthoMode(0, 0, kScreenW, kScreenH);
    }
    PerspectiveMode();
}

TEST(PanelText, NamesAreWholeOrShortenedAndNeverAlikeInAnyView)
{
    start_2d();
    fill_NOTE2FREQ();
    // Names longer than their panels, alike in their heads and in their tails.
    const std::string path = testing::TempDir() + "long_names.zsy";
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // Some pairs differ only in the last character, others only in the middle, as FIRST and SECOND
    // do between the same head and tail. Shortening that kept a fixed piece of each end could make
    // such a pair look the same.
    std::fputs("BEGIN_OBJECTS_DECLARE\n"
               "BASIC_OPERATION_TICK;TYPE=11;\nBASIC_OPERATION_QUIET;TYPE=3;\n"
               "CONSTANTE_FIRST_LONG_ONE;VALUE=1;\nCONSTANTE_SECOND_LONG_ONE;VALUE=2;\n"
               "VARIABLE_LEFT_LEVEL_HELD;;\nVARIABLE_RIGHT_LEVEL_HELD;;\n"
               "AFFICHAGE_LEVEL_OF_THE_LEFT_CHANNEL;;\nAFFICHAGE_LEVEL_OF_THE_RIGHT_CHANNEL;;\n"
               "VCA_A_VERY_LONG_ENVELOPE_NAME_1;ATTACK=10;\nVCA_A_VERY_LONG_ENVELOPE_NAME_2;ATTACK=10;\nSOUND_OUTPUT_1;;\n"
               "FORMANT_THE_FIRST_VOWEL_FILTER;;\nFORMANT_THE_SECOND_VOWEL_FILTER;;\n"
               "PHASER_OF_THE_LEFT_CHANNEL_SWEEP;;\nDELAY_A_VERY_LONG_ECHO_NAME_1;;\nDELAY_A_VERY_LONG_ECHO_NAME_2;;\n"
               "END_OBJECTS_DECLARE\nBEGIN_LINKS_DECLARE\nEND_LINKS_DECLARE\n",
               f);
    std::fclose(f);
    for (const std::string& patch : {path, std::string("ZSY/ZZZ.zsy"), std::string("ZSY/values.zsy"),
                                    std::string("ZSY/subpatch.zsy"), std::string("ZSY/effects.zsy")}) {
        testing::internal::CaptureStdout();
        // gen is global and the panels are built from it, so it is pointed at this patch for one
        // turn of the loop and put back at the end, before the patch goes out of scope.
        GENERATOR* outer = gen;
        GENERATOR patch_modules(patch.c_str());
        gen = &patch_modules;
        PanelList panels;
        initialise_gui_from_current(panels);
        testing::internal::GetCapturedStdout();
        // Holds the names of all the patch's modules in the spaced form the panels show, so that
        // captions can be compared directly.
        std::set<std::string> names;
        const auto add = [&names](const auto& modules) {
            for (const auto* m : modules)
                names.insert(spaced_name(m->name));
        };
        add(patch_modules.vcos), add(patch_modules.vcas), add(patch_modules.filters), add(patch_modules.samplers);
        add(patch_modules.sequencers), add(patch_modules.keyboards), add(patch_modules.mixers);
        add(patch_modules.constantes), add(patch_modules.operations), add(patch_modules.valeurs);
        add(patch_modules.variables), add(patch_modules.sound_outputs), add(patch_modules.generators);
        add(patch_modules.formant_filters), add(patch_modules.phasers), add(patch_modules.delays);
        // A name shown is a module's, whole, or its head and tail around "...".
        const auto a_name = [&names](const std::string& shown) {
            // With no dots the caption must be a name exactly. Otherwise some name must begin with
            // the head, end with the tail and be longer than both together, so that the dots stand
            // for at least one character: AB...YZ fits ABCYZ but not ABYZ.
            const std::size_t dots = shown.find("...");
            if (dots == std::string::npos)
                return names.count(shown) == 1;
            const std::string head = shown.substr(0, dots), tail = shown.substr(dots + 3);
            for (const std::string& n : names)
                if (n.size() > head.size() + tail.size() && n.compare(0, head.size(), head) == 0 &&
                    n.compare(n.size() - tail.size(), tail.size(), tail) == 0)
                    return true;
            return false;
        };
        for (int mode : {1, 4}) {
            // Begun anew for each view, so a panel may show the same caption in both, while two
            // panels of one view may not.
            std::map<std::string, std::string> shown;  // caption -> the panel that shows it
            for (OBJET* p : panels) {
                p->toggle_view_mode(mode);
                p->evolue();
                auto* l = dynamic_cast<LABEL*>(p->get_SPRITE_by_name("label_NAME"));
                ASSERT_NE(l, nullptr) << patch << " " << p->sprite_NAME;
                const std::string name = l->caption;
                EXPECT_TRUE(a_name(name)) << patch << " " << p->sprite_NAME << " shows " << name;
                EXPECT_LE(text_width(*l, name.c_str()), room_of(*p, *l)) << patch << " " << name;
                // emplace refuses a caption already present and keeps the earlier entry, so the
                // message can name both panels.
                EXPECT_TRUE(shown.emplace(name, p->sprite_NAME).second)
                    << patch << ": " << p->sprite_NAME << " and " << shown[name] << " both show " << name;
            }
        }
        // The panels go first, while the modules they were built on still exist.
        release_panels(panels);
        gen = outer;
    }
    PerspectiveMode();
}

TEST(PanelText, AnUnderscoreInAFileNameIsDrawnBelowTheBaselineInsideItsReadout)
{
    start_2d();
    SEQUENCER seq;
    copy_name(seq.partition_file, "PARTITIONS/ZZZ_pad.PAR");
    // The full view and the small one.
    for (int mode : {1, 2}) {
        SEQ_GUI panel(&seq, 20, 40, "0");
        panel.toggle_view_mode(mode);
        panel.evolue();
        auto* l = dynamic_cast<LABEL*>(panel.get_SPRITE_by_name("LABEL_FILENAME"));
        ASSERT_NE(l, nullptr);
        // The columns below are worked out from the full text, so a shortened caption would put
        // them in the wrong place.
        ASSERT_STREQ(l->caption, "PARTITIONS/ZZZ_pad.PAR");
        panel.toggle_all_draw_flag(1);
        panel.Draw_Scene(nullptr, 1);
        PerspectiveMode();
        const Shot shot(GL_BACK);
        // The underscore's columns hold amber below the row where the letters beside it stand.
        const int left = static_cast<int>(panel.x + l->x), top = static_cast<int>(panel.y + l->y);
        // The underscore fills the columns between the width of the text before it and the width
        // of the text including it.
        const int from = left + text_width(*l, "PARTITIONS/ZZZ"), to = left + text_width(*l, "PARTITIONS/ZZZ_");
        // Rows are read from top to bottom: letters_foot is overwritten by each lit row and ends
        // as the lowest, while underscore_top keeps the first one found. 0 means that no
        // underscore was seen, which the first check below refuses.
        int letters_foot = 0, underscore_top = 0;
        for (int row = top - 4; row < top + 30; row++) {
            for (int x = left; x < from; x++)
                letters_foot = amber(shot.at(x, row)) ? row : letters_foot;
            // One column is left out at each side, where the edge of a neighbouring letter could
            // be taken for the underscore.
            for (int x = from + 1; x < to - 1; x++)
                underscore_top = amber(shot.at(x, row)) && underscore_top == 0 ? row : underscore_top;
        }
        EXPECT_GT(underscore_top, 0) << "view " << mode;
        // Equality is allowed: the underscore may begin on the last row the letters touch, but not
        // above it.
        EXPECT_GE(underscore_top, letters_foot) << "view " << mode;
        // Sets the screen up again for the second view, which is drawn at the same position.
        OrthoMode(0, 0, kScreenW, kScreenH);
        reset_gl_screen();
        glDisable(GL_DEPTH_TEST);
        OrthoMode(0, 0, kScreenW, kScreenH);
    }
    PerspectiveMode();
}
