/*
 * Checks the shipped picture pack against the panel resource files and the picture names used in
 * code. A table lists each view with its size limits and the widgets it must hold, and a second
 * list adds the back views. For each view a fresh panel loads its file, then the helpers test its
 * plate, its widgets, the pictures its children need, what the mouse finds, and finally that
 * saving gives back the same bytes. The pack is shared by all checks, and the global library
 * pointer is aimed at it while the views are tested. Paths are relative, so the tests must run
 * from the directory that holds GFX and RC.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gfx/zbiblio.h"
#include "gfx/zeb_draw.h"
#include "gfx/zeb_panel.h"

namespace {

constexpr const char* kPack = "GFX/zmodular.zim";

// The shipped pack, read once and kept like the program keeps its library.
ZBIBLIO& artwork()
{
    // Built on the first call and never deleted, so every caller shares one library and no
    // destructor runs for it at exit.
    static ZBIBLIO* library = new ZBIBLIO(kPack);
    return *library;
}

// A negative index means the name is unknown; index 0 is a valid picture.
bool has(const char* picture) { return artwork().get_index_image(picture) >= 0; }

// Pictures the panel classes and the wires name in code rather than in a resource file.
std::vector<std::string> pictures_named_in_code()
{
    std::vector<std::string> names = {"CHK_1_ON", "CHK_1_OFF", "CHK_4_ON", "CHK_4_OFF", "CHK_4_MASK", "SLD",
                                      "SLD_MASK", "LAMP_LED_1_0", "LAMP_LED_1_1", "LAMP_LED_2_0", "LAMP_LED_2_1",
                                      "LAMP_LED_2_MASK", "BUTTONSTYLEA_0", "BUTTONSTYLEA_MASK", "BUTTONSTYLEB_0",
                                      "BUTTONSTYLEB_MASK", "FICHE_PLUG", "FICHE_PLUG_MASK", "FICHE_UNPLUG",
                                      "FICHE_UNPLUG_MASK", "DISP_SIN", "DISP_TRI", "DISP_SAW", "DISP_SQR",
                                      "DISP_PULSE", "DISP_NOISE_WHITE", "DISP_NOISE_ROSSLER", "DISP_NOISE_LORENZ",
                                      "DISP_NOISE_ZEB", "DISP_NONE", "SMP_PLAY_AV", "SMP_PLAY_AR", "SMP_PLAY_LOOPAV",
                                      "SMP_PLAY_LOOPAR"};
    for (const char* f : {"PASS", "LOWPASS", "HIGHPASS", "BANDPASS", "NOTCH", "LOWSHELF", "HIGHSHELF", "PEAKING"})
        names.push_back(std::string("DISP_FILTRE_") + f);
    char name[kNameSize];
    for (int code = 0; code <= 17; code++) {
        // The code is padded to two digits, giving DISP_OPERATION_00 up to DISP_OPERATION_17.
        std::snprintf(name, sizeof name, "DISP_OPERATION_%02d", code);
        names.emplace_back(name);
    }
    for (int style = 1; style <= 2; style++)
        for (int k = 0; k <= 10; k++)
            names.push_back("LED_NUMERIC_" + std::to_string(style) + "_" + std::to_string(k));
    return names;
}

// Every picture a loaded child will ask the library for.
std::vector<std::string> pictures_of(const SPRITE& child)
{
    // A label is a sprite too, but its sprite name is not looked up as a picture, so it must leave
    // before the general case.
    if (dynamic_cast<const LABEL*>(&child))
        return {};
    std::vector<std::string> names = {child.sprite_NAME};
    // An empty mask name, or one that begins with the character 0, stands for no mask.
    if (child.MASK_NAME[0] && child.MASK_NAME[0] != '0')
        names.emplace_back(child.MASK_NAME);
    if (const auto* b = dynamic_cast<const BUTTON*>(&child)) {
        names.insert(names.end(), {b->on_image, b->off_image});
        // The touch picture is optional in the same way, while the on and off pictures are both
        // required.
        if (b->touch_image[0] != '0')
            names.emplace_back(b->touch_image);
    }
    return names;
}

enum Kind { kButton, kSlider, kLabel, kSprite };

// Tries the derived classes first, and whatever matches none of them counts as a plain sprite. A
// null pointer also ends up as kSprite, so callers must test for null themselves.
Kind kind_of(const SPRITE* s)
{
    if (dynamic_cast<const BUTTON*>(s))
        return kButton;
    if (dynamic_cast<const SLIDER*>(s))
        return kSlider;
    if (dynamic_cast<const LABEL*>(s))
        return kLabel;
    return kSprite;
}

struct View {
    std::string path;
    // max_w alone decides whether the limits apply: when it is 0, max_h is not looked at either.
    int max_w, max_h;  // the most the kind may take of the scene (0: no limit)
    int min_w, min_h;  // room for the widgets the panel class adds itself
    // Names the panel must be able to find, each with the kind it must have. The list need not be
    // complete; other children still go through the general checks.
    std::vector<std::pair<const char*, Kind>> widgets;
};

// Each row gives path, largest size, smallest size and widgets. RC/VCO.RC, for example, may be at
// most 210 by 142. The full SAMPLER and SEQUENCEUR views have no upper limit, while their MINI
// forms do. A widget renamed in a resource file must be renamed here too.
const View kViews[] = {
    {"RC/FORMANT.RC", 200, 110, 0, 0,
     {{"label_NAME", kLabel}, {"SLD_VOWEL", kSlider}, {"SLD_MIX", kSlider}, {"LABEL_VOWEL", kLabel},
      {"LABEL_MIX", kLabel}, {"POWER", kButton}, {"BYPASS", kButton}}},
    {"RC/PHASER.RC", 250, 110, 0, 0,
     {{"label_NAME", kLabel}, {"SLD_RATE", kSlider}, {"SLD_MIN", kSlider}, {"SLD_MAX", kSlider},
      {"SLD_FEEDBACK", kSlider}, {"SLD_DEPTH", kSlider}, {"LABEL_RATE", kLabel}, {"LABEL_MIN", kLabel},
      {"LABEL_MAX", kLabel}, {"LABEL_FEEDBACK", kLabel}, {"LABEL_DEPTH", kLabel}, {"BYPASS", kButton}}},
    {"RC/DELAY.RC", 160, 110, 0, 0,
     {{"label_NAME", kLabel}, {"SLD_TIME", kSlider}, {"SLD_FEEDBACK", kSlider}, {"SLD_MIX", kSlider},
      {"LABEL_TIME", kLabel}, {"LABEL_FEEDBACK", kLabel}, {"LABEL_MIX", kLabel}}},
    {"RC/SOUND_OUTPUT.RC", 132, 72, 0, 0, {{"label_NAME", kLabel}}},
    {"RC/AFFICHAGE.RC", 132, 249, 0, 0, {{"label_NAME", kLabel}, {"LABEL_CST_VALUE", kLabel}, {"LAMPE", kSprite}}},
    {"RC/CONSTANTE.RC", 132, 72, 0, 0,
     {{"label_NAME", kLabel}, {"SLD_VALUE", kSlider}, {"BUTTON_OCT_UP", kButton}, {"BUTTON_OCT_DOWN", kButton},
      {"LABEL_CST_VALUE", kLabel}}},
    {"RC/VARIABLE.RC", 132, 72, 0, 0, {{"label_NAME", kLabel}, {"LABEL_VAR_VALUE", kLabel}}},
    {"RC/OPERATION.RC", 132, 72, 0, 0, {{"label_NAME", kLabel}, {"TYPE", kSprite}, {"LABEL_OPERATION", kLabel}}},
    {"RC/KEYBOARD.RC", 120, 150, 0, 0,
     {{"label_NAME", kLabel}, {"POWER", kButton}, {"BUTTON_OCT_UP", kButton}, {"BUTTON_OCT_DOWN", kButton},
      {"SPRITE_OCT", kSprite}, {"LAMP_KEYS", kSprite}, {"NOTE_KEY_0", kButton}, {"NOTE_KEY_1", kButton},
      {"NOTE_KEY_11", kButton}}},
    // 24 strips up to (96 * 2 + 68 + 28, 18 * 7 + 67 + 12), the last level readout four digits wide.
    {"RC/MIXER.RC", 320, 249, 288, 205, {{"label_NAME", kLabel}, {"POWER", kButton}}},
    {"RC/VCO.RC", 210, 142, 0, 0,
     {{"SLD_FREQUENCE", kSlider}, {"SLD_VOLUME", kSlider}, {"SLD_PHASE", kSlider}, {"SLD_PWM", kSlider},
      {"LABEL_FREQUENCE", kLabel}, {"LABEL_VOLUME", kLabel}, {"LABEL_PHASE", kLabel}, {"LABEL_PWM", kLabel},
      {"label_NAME", kLabel}, {"POWER", kButton}, {"AFFICHAGE_TYPE_ONDE", kSprite}}},
    {"RC/VCA.RC", 150, 84, 0, 0,
     {{"SLD_ATTACK", kSlider}, {"SLD_DECAY", kSlider}, {"SLD_SUSTAIN", kSlider}, {"SLD_RELEASE", kSlider},
      {"LABEL_ATTACK", kLabel}, {"LABEL_DECAY", kLabel}, {"LABEL_SUSTAIN", kLabel}, {"LABEL_RELEASE", kLabel},
      {"label_NAME", kLabel}, {"POWER", kButton}}},
    {"RC/VCF.RC", 240, 126, 0, 0,
     {{"SLD_HICUTOFF", kSlider}, {"SLD_GAIN", kSlider}, {"SLD_LEVEL", kSlider}, {"SLD_QRATIO", kSlider},
      {"LABEL_HICUTOFF", kLabel}, {"LABEL_GAIN", kLabel}, {"LABEL_QRATIO", kLabel}, {"LABEL_LEVEL", kLabel},
      {"LABEL_TYPE", kLabel}, {"label_NAME", kLabel}, {"POWER", kButton}, {"BYPASS", kButton},
      {"AFFICHAGE_TYPE_FILTRE", kSprite}}},
    {"RC/SAMPLER_MINI.RC", 420, 105, 0, 0,
     {{"VIEW", kButton}, {"POWER", kButton}, {"FILE_UP", kButton}, {"FILE_DOWN", kButton},
      {"AFFICHAGE_TYPE_LOOP", kSprite}, {"SLD_FREQUENCE", kSlider}, {"SLD_VOLUME", kSlider},
      {"SLD_PHASE", kSlider}, {"LABEL_FREQUENCE", kLabel}, {"LABEL_VOLUME", kLabel}, {"LABEL_PHASE", kLabel},
      {"LABEL_FILENAME", kLabel}, {"label_NAME", kLabel}}},
    {"RC/SAMPLER.RC", 0, 0, 0, 0,
     {{"VIEW", kButton}, {"POWER", kButton}, {"FILE_UP", kButton}, {"FILE_DOWN", kButton},
      {"AFFICHAGE_TYPE_LOOP", kSprite}, {"SLD_FREQUENCE", kSlider}, {"SLD_VOLUME", kSlider},
      {"SLD_PHASE", kSlider}, {"LABEL_FREQUENCE", kLabel}, {"LABEL_VOLUME", kLabel}, {"LABEL_PHASE", kLabel},
      {"LABEL_FILENAME", kLabel}, {"label_NAME", kLabel}, {"AFFWAVE", kSprite}}},
    {"RC/SEQUENCEUR_MINI.RC", 440, 112, 0, 0, {{"VIEW", kButton}, {"POWER", kButton}, {"LABEL_FILENAME", kLabel}}},
    // 32 step columns up to (20 * 31 + 62 + 18, 161).
    {"RC/SEQUENCEUR.RC", 0, 0, 700, 164,
     {{"label_NAME", kLabel}, {"LABEL_DIVIDER", kLabel}, {"LABEL_WISHED_DIVIDER", kLabel},
      {"LABEL_MAX_STEP", kLabel}, {"LABEL_FILENAME", kLabel}, {"POWER", kButton}, {"VIEW", kButton},
      {"BT_LOAD", kButton}, {"BT_SAVE", kButton}, {"FILE_UP", kButton}, {"FILE_DOWN", kButton},
      {"BUTTON_DIVIDER_UP", kButton}, {"BUTTON_DIVIDER_DOWN", kButton}, {"BUTTON_MAX_STEP_UP", kButton},
      {"BUTTON_MAX_STEP_DOWN", kButton}, {"BUTTON_PATTERN_0", kButton}, {"BUTTON_PATTERN_7", kButton}}},
    {"RC/GENERATOR.RC", 132, 249, 0, 0,
     {{"label_NAME", kLabel}, {"AFFICHAGE_TYPE_ONDE", kButton}, {"label_ZSY_NAME", kLabel}}},
    {"FOND_GLOBAL.RC", 0, 0, 0, 0, {}},
};

// Only the middle part of the file name: VCO stands for RC/BACK_VCO.RC.
const char* const kBackViews[] = {"SOUND_OUTPUT", "AFFICHAGE", "CONSTANTE", "VARIABLE", "OPERATION",
                                  "KEYBOARD", "MIXER", "VCO", "VCA", "VCF", "SAMPLER", "SEQUENCEUR",
                                  "GENERATOR", "FORMANT", "PHASER", "DELAY"};

// Loads a resource file into a panel named like the editor's, checking that the reader says nothing.
void load_quietly(OBJET& panel, const std::string& path)
{
    testing::internal::CaptureStdout();
    const int result = panel.load_RC(path.c_str());
    // Fetching the text also ends the capture, so it has to happen before anything else is meant
    // to reach the console. These checks do not stop the test, and the path in the message tells
    // which file failed.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << path;
    EXPECT_EQ(result, 1) << path;
}

// Every picture the children ask for is in the pack, and every drawn child lies on its plate.
void check_children(const OBJET& panel, const std::string& path)
{
    for (const auto& child : panel.children) {
        for (const std::string& picture : pictures_of(*child))
            EXPECT_TRUE(has(picture.c_str())) << path << ": " << child->NAME << " needs " << picture;
        if (const auto* label = dynamic_cast<const LABEL*>(child.get())) {
            // A label has no picture to measure, so only its text size, its colour and its top
            // edge are checked. Its width and its right edge are not.
            EXPECT_GE(label->size, 6) << path << ": " << label->NAME;
            EXPECT_NE(label->colour, 0u) << path << ": " << label->NAME;
            EXPECT_LT(label->y, panel.h) << path << ": " << label->NAME;
        } else if (!std::strstr(child->sprite_NAME, "FOND")) {
            // The size comes from the picture in the pack, not from the child's own w and h.
            // Touching the edge is allowed: x 100 with a picture 32 wide just fits a panel 132
            // wide.
            SDL_Surface* pic = artwork().get_image(child->sprite_NAME);
            // Leaves only this helper when the picture is absent, because the next lines read its
            // size; the caller goes on with its other checks.
            ASSERT_NE(pic, nullptr) << path << ": " << child->NAME;
            EXPECT_LE(child->x + pic->w, panel.w) << path << ": " << child->NAME;
            EXPECT_LE(child->y + pic->h, panel.h) << path << ": " << child->NAME;
        }
    }
}

// The pointer over the middle of each widget finds that widget, not the plate or a label above it.
void check_pointing(OBJET& panel, const std::string& path)
{
    // All children are evolved before the first lookup, so the result does not depend on which
    // child is tried first.
    for (const auto& child : panel.children)
        child->evolue();
    for (const auto& child : panel.children) {
        // Labels and plates are not expected to be found, but they stay in the panel and so can
        // still get in the way of a widget.
        if (kind_of(child.get()) == kLabel || std::strstr(child->sprite_NAME, "FOND"))
            continue;
        // The panel stands at 0, 0, so child coordinates serve directly as mouse coordinates: x
        // 100 and w 30 put the pointer at 115. The mouse position is global and keeps its last
        // value afterwards.
        mouse_x = static_cast<int>(child->x + child->w / 2);
        mouse_y = static_cast<int>(child->y + child->h / 2);
        // Compares addresses, so another child lying over the middle of this one fails the check
        // even if it has the same name.
        EXPECT_EQ(panel.get_pointed_object(), child.get()) << path << ": " << child->NAME;
    }
}

// What the writer makes of the loaded panel is the file itself.
void check_written_back(OBJET& panel, const std::string& path)
{
    // One temporary file serves all views in turn, each save replacing the one before.
    const std::string copy = testing::TempDir() + "artwork.RC";
    panel.view_RC(copy.c_str());
    auto bytes = [](const std::string& p) {
        // Binary mode keeps line ends as they are, so a difference in them alone also fails the
        // comparison.
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(bytes(copy), bytes(path));
}

} // namespace

TEST(Artwork, PackHoldsEveryPictureThePanelsNameInCode)
{
    EXPECT_LE(artwork().count, 300);
    for (const std::string& name : pictures_named_in_code())
        EXPECT_TRUE(has(name.c_str())) << name;
}

TEST(Artwork, ResourceFilesLoadFitTheirColumnsAndFindTheirPictures)
{
    // Kept so that the end of the test can put the program's own library pointer back.
    ZBIBLIO* before = bibliotheque_graphique;
    bibliotheque_graphique = &artwork();
    // The constant table is copied because the back views are appended to it; those ask only for
    // their name label and have no size limits.
    std::vector<View> views(std::begin(kViews), std::end(kViews));
    for (const char* kind : kBackViews)
        views.push_back({std::string("RC/BACK_") + kind + ".RC", 0, 0, 0, 0, {{"label_NAME", kLabel}}});
    for (const View& view : views) {
        const std::string& path = view.path;
        // A new panel for each view, so children of one file cannot satisfy the checks of the
        // next.
        OBJET panel(0, 0, "12");
        load_quietly(panel, path);
        SPRITE* plate = panel.get_SPRITE_by_name("IMAGE_FOND");
        // The plate is dereferenced right below, so a missing one has to end the test here.
        ASSERT_NE(plate, nullptr) << path;
        ASSERT_TRUE(has(plate->sprite_NAME)) << path;
        // The helpers recognise plates by FOND in the picture name and skip them; a plate named
        // otherwise would be treated as a widget.
        EXPECT_NE(std::strstr(plate->sprite_NAME, "FOND"), nullptr) << path;
        // The global background is the one view not required to have a shadow.
        if (path != "FOND_GLOBAL.RC") {
            SPRITE* shadow = panel.get_SPRITE_by_name("FOND_MASK");
            ASSERT_NE(shadow, nullptr) << path;
            EXPECT_NE(std::strstr(shadow->sprite_NAME, "FOND"), nullptr) << path;
        }
        // The plate gives the panel its size.
        if (view.max_w) {
            EXPECT_LE(panel.w, view.max_w) << path;
            EXPECT_LE(panel.h, view.max_h) << path;
        }
        EXPECT_GE(panel.w, view.min_w) << path;
        EXPECT_GE(panel.h, view.min_h) << path;
        for (const auto& [name, kind] : view.widgets) {
            SPRITE* widget = panel.get_SPRITE_by_name(name);
            // The null test comes first because a missing widget would otherwise pass as kSprite.
            EXPECT_TRUE(widget && kind_of(widget) == kind) << path << ": " << name;
        }
        check_children(panel, path);
        check_pointing(panel, path);
        // Runs last, after the children have been evolved and pointed at, so it also shows that
        // neither of these changes what gets saved.
        check_written_back(panel, path);
    }
    bibliotheque_graphique = before;
}
