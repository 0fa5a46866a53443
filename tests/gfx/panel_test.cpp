/*
 * Checks how an OBJET is read from an RC file, written back, searched by name or mouse position,
 * switched between views and fed with messages. Most tests write a text with write_rc, run it
 * through load, which captures the printed output and turns a fatal exit into a status, and then
 * look at the children and fields. New children go to the front of the list that panel.current
 * points to, so names come out newest first. The fatal hook, the stdout capture, the mouse
 * position and ZSY_TRACE are process-wide, so a test that sets the hook, the capture or the
 * variable puts it back before it ends.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/fatal.h"
#include "gfx/zeb_panel.h"

namespace {

const std::string kExample = std::string(ZSY_SOURCE_DIR) + "/tests/gfx/fixtures/example.RC";

std::string write_rc(const std::string& name, const std::string& text)
{
    const std::string path = testing::TempDir() + name;
    // Binary mode keeps line ends and NUL bytes exactly as given, which the byte-for-byte and NUL
    // cases rely on.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators keep whitespace, which formatted reading would skip. A file that
    // cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Follows panel.current, so the result depends on the view that is active, and runs from the
// newest child to the oldest.
std::vector<std::string> names(const OBJET& panel)
{
    std::vector<std::string> all;
    for (const auto& child : *panel.current)
        all.push_back(child->NAME);
    return all;
}

// Thrown by the fatal hook, so that code about to end the process unwinds to the test with its
// exit status instead.
struct FatalExit {
    int status;
};

// When the load ends in a fatal exit, result keeps its 0, which differs from the 1 and -1 that
// load_RC returns in these tests.
struct Loaded {
    int result = 0;
    std::string out;
    int status = 0;  // the program's exit status, 0 when it went on
};

Loaded load(OBJET& panel, const std::string& path)
{
    set_fatal_hook([](int status) { throw FatalExit{status}; });
    Loaded l;
    // GoogleTest allows one stdout capture at a time, so load must not be called while a test
    // holds its own.
    testing::internal::CaptureStdout();
    try {
        l.result = panel.load_RC(path.c_str());
    } catch (const FatalExit& e) {
        l.status = e.status;
    }
    std::fflush(stdout);
    l.out = testing::internal::GetCapturedStdout();
    // The hook is cleared on both paths, since the catch above lets a fatal load reach this line
    // too.
    set_fatal_hook(nullptr);
    return l;
}

// The output holds the message; an empty message means nothing was printed.
testing::AssertionResult says(const std::string& out, const std::string& message)
{
    // The empty message needs its own branch: find succeeds for an empty string in any text, so
    // unwanted output would pass unnoticed.
    if (message.empty() ? out.empty() : out.find(message) != std::string::npos)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "expected " << (message.empty() ? "no output" : "[" + message + "]")
                                       << ", got [" << out << "]";
}

} // namespace

TEST(Panel, ExampleFileGivesFourNamedChildrenInReverseOrder)
{
    OBJET panel(0, 0, "7");
    EXPECT_EQ(load(panel, kExample).result, 1);
    EXPECT_EQ(names(panel), (std::vector<std::string>{"7_LABEL_VOLUME", "7_SLD_VOLUME", "7_POWER", "7_IMAGE_FOND"}));
    EXPECT_EQ(panel.colour, 0x333333);
    EXPECT_EQ(panel.alpha, 200);
    EXPECT_EQ(panel.width, 200);
    EXPECT_EQ(panel.w, 200);  // no picture for the background here: the settings give the size
    EXPECT_EQ(panel.h, 120);
    EXPECT_EQ(std::string(panel.RC_path), kExample);
    ASSERT_EQ(panel.jacks.size(), 2u);
    EXPECT_EQ(panel.jacks[1].name, "JACK_OUT");
    EXPECT_FALSE(panel.jacks[1].input);

    auto* label = dynamic_cast<LABEL*>(panel.get_SPRITE_by_name("LABEL_VOLUME"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(std::string(label->caption), "0.500");
    EXPECT_EQ(label->y, 50);  // the file's y, from the top
    EXPECT_EQ(label->colour, 0xFFFFFFu);
    auto* button = dynamic_cast<BUTTON*>(panel.get_SPRITE_by_name("POWER"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(std::string(button->sprite_NAME), "POWER_OFF");
    EXPECT_EQ(std::string(button->MASK_NAME), "POWER_MASK");
    EXPECT_EQ(std::string(button->touch_image), "0");
    EXPECT_EQ(button->key, 0xFF00FFu);
    EXPECT_EQ(button->x, 10);
    auto* slider = dynamic_cast<SLIDER*>(panel.get_SPRITE_by_name("SLD_VOLUME"));
    ASSERT_NE(slider, nullptr);
    // A SLIDER record has no mask field; the mask's name is made from the picture's, KNOB giving
    // KNOB_MASK.
    EXPECT_EQ(std::string(slider->MASK_NAME), "KNOB_MASK");
    SPRITE* background = panel.get_SPRITE_by_name("IMAGE_FOND");
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(std::string(background->MASK_NAME), "");
    EXPECT_EQ(background->alpha, 255);

    // Numbers count from the back of the list, so the first child read is 0 and the newest of four
    // is 3. A null pointer also gives 0, so 0 alone does not prove that a child was found.
    EXPECT_EQ(panel.get_nr_object(background), 0);
    EXPECT_EQ(panel.get_nr_object(label), 3);
    EXPECT_EQ(panel.get_nr_object(nullptr), 0);
}

TEST(Panel, WritesTheExampleBackByteForByteAndReadsItAgain)
{
    OBJET panel(0, 0, "7");
    load(panel, kExample);
    const std::string written = testing::TempDir() + "written.RC";
    EXPECT_EQ(panel.view_RC(written.c_str()), 1);
    EXPECT_EQ(read_file(written), read_file(kExample));

    // A two-digit panel name shows that the prefix is built from the panel that loads the file,
    // not kept from the one that wrote it.
    OBJET again(0, 0, "12");
    EXPECT_EQ(load(again, written).result, 1);
    std::vector<std::string> expected;
    for (const std::string& n : names(panel))
        expected.push_back("12" + n.substr(1));
    EXPECT_EQ(names(again), expected);
    const std::string rewritten = testing::TempDir() + "rewritten.RC";
    again.view_RC(rewritten.c_str());
    // Still identical to the first file although the prefix is now one character longer, so no
    // panel number reaches the disk.
    EXPECT_EQ(read_file(rewritten), read_file(kExample));
}

TEST(Panel, JacksAreReadByNameSideAndRowAndRefusedWithAMessage)
{
    using namespace std::string_literals;
    // JACK_ with nothing after it is refused like a name without it, and rows 32 and -1 lie just
    // outside the two ends of the range. Naming a jack again changes its row instead of adding a
    // second one. A record cut off by the end of the file adds nothing and prints nothing.
    const struct {
        const char* what;
        // A std::string can hold the NUL byte of the last case; the s suffix there keeps the bytes
        // after it, which a plain literal would lose in the conversion.
        std::string text;
        std::vector<std::string> jacks;  // name:side:row
        const char* message;
    } cases[] = {
        {"inputs and an output", "JACK JACK_IN IN 0 JACK JACK_MOD_FREQ IN 1 JACK JACK_GATE_OUT OUT 1",
         {"JACK_IN:IN:0", "JACK_MOD_FREQ:IN:1", "JACK_GATE_OUT:OUT:1"}, ""},
        {"named again moves", "JACK JACK_IN IN 0 JACK JACK_IN IN 3", {"JACK_IN:IN:3"}, ""},
        {"no JACK_ name", "JACK IN IN 0 JACK JACK_ IN 1", {}, "jack [IN] needs a JACK_ name"},
        {"unknown side", "JACK JACK_IN LEFT 0", {}, "jack [JACK_IN] needs a JACK_ name, IN or OUT"},
        {"row out of range", "JACK JACK_IN IN 32 JACK JACK_OUT OUT -1", {}, "a row from 0 to 31"},
        {"cut short", "JACK JACK_IN IN", {}, ""},
        {"not a number", "JACK JACK_IN IN x LABEL A T 1 2 0 10 0", {}, "[x] is not a number"},
        {"a NUL byte ends the name, as it is written back", "JACK JACK_IN\0X IN 2"s, {"JACK_IN:IN:2"}, ""},
    };
    for (const auto& c : cases) {
        OBJET panel(0, 0, "9");
        const Loaded l = load(panel, write_rc("jacks.RC", c.text));
        std::vector<std::string> read;
        for (const PANEL_JACK& j : panel.jacks)
            read.push_back(j.name + ":" + (j.input ? "IN" : "OUT") + ":" + std::to_string(j.row));
        EXPECT_EQ(read, c.jacks) << c.what;
        EXPECT_TRUE(says(l.out, c.message)) << c.what;
    }
}

TEST(Panel, SettingsNeedTwoSeparatorsAndMayMatchSeveralKeys)
{
    // A key is looked for anywhere in its field, so COLORWIDTH=5 sets both the colour and the
    // width to 5. A field counts once a ';' ends it, and a word with fewer than two of them sets
    // nothing. A key without a value prints a message, and the fields after it are still read.
    const struct {
        const char* word;
        int colour, alpha;
        float width, height;
        const char* message;
    } cases[] = {
        {"COLOR=255;WIDTH=40;", 255, 0, 40, 0, ""},
        {"COLOR=255", 0, 0, 0, 0, ""},
        {"COLOR=255;WIDTH=40", 0, 0, 0, 0, ""},                 // one ';' only
        {"COLOR=255;WIDTH=40;HEIGHT=9", 255, 0, 40, 0, ""},     // the last field has no ';' after it
        {"ALPHA=7;HEIGHT=9;WIDTH=3;", 0, 7, 3, 9, ""},
        {"COLORWIDTH=5;X=1;", 5, 0, 5, 0, ""},
        {"COLOR=;ALPHA=4;", 0, 4, 0, 0, "setting [COLOR=] has no value"},
        {"COLOR;ALPHA=4;", 0, 4, 0, 0, "setting [COLOR] has no value"},
    };
    for (const auto& c : cases) {
        OBJET panel(0, 0, "1");
        // The settings are one word after THIS, so they must not contain spaces.
        const Loaded l = load(panel, write_rc("this.RC", std::string("THIS ") + c.word));
        EXPECT_EQ(l.result, 1);
        EXPECT_EQ(panel.colour, c.colour) << c.word;
        EXPECT_EQ(panel.alpha, c.alpha) << c.word;
        EXPECT_EQ(panel.width, c.width) << c.word;
        EXPECT_EQ(panel.height, c.height) << c.word;
        EXPECT_TRUE(says(l.out, c.message)) << c.word;
    }
}

TEST(Panel, EmptySettingsFieldEndsTheProgram)
{
    OBJET panel(0, 0, "1");
    // The double ';' leaves an empty field. Unlike a key without a value, which just prints a
    // message, this is fatal and load_RC does not return.
    const Loaded l = load(panel, write_rc("empty_field.RC", "LABEL L c 1 2 3 4 5 JUNK\nTHIS COLOR=1;;WIDTH=2;"));
    EXPECT_EQ(l.status, -1);
    EXPECT_EQ(l.out, "Erreur, au niveau des parametre ligne [2]\n");
}

TEST(Panel, RecordsReadTheirValuesAsWritten)
{
    OBJET panel(0, 0, "3");
    // The place is set before loading because S takes it over while being read: 100 + 5 and 50 +
    // 6. Slider K keeps its x of 1.
    panel.x = 100;
    panel.y = 50;
    load(panel, write_rc("records.RC", "SPRITE S PIC 0 5 6 1 255 1 2.5 90 77\n"
                                       "SLIDER K KNOB 1 2 0 0 0 150 33\n"
                                       "SLIDER L KNOB 1 2 0 0 0 100 -4\n"
                                       "SPRITE T PIC PIC_MASK 1 2 0 0 0 1.0 0\n"));
    SPRITE* s = panel.get_SPRITE_by_name("S");
    ASSERT_NE(s, nullptr);
    // Plain sprites alone take the panel's place at load time.
    EXPECT_EQ(s->x, 105);
    EXPECT_EQ(s->y, 56);
    EXPECT_EQ(std::string(s->MASK_NAME), "");
    EXPECT_EQ(s->is_key, 1);
    EXPECT_EQ(s->key, 255u);
    EXPECT_EQ(s->additive, 1);
    EXPECT_EQ(s->zoom, 2.5f);
    EXPECT_EQ(s->angle, 90);
    EXPECT_EQ(s->alpha, 77);
    SPRITE* t = panel.get_SPRITE_by_name("T");
    EXPECT_EQ(std::string(t->MASK_NAME), "PIC_MASK");
    EXPECT_EQ(t->alpha, 255);  // the file ended before it
    // 150 is past the largest zoom accepted and falls back to 1.0 rather than being cut to the
    // limit, while slider L's 100 is taken as written.
    EXPECT_EQ(panel.get_SPRITE_by_name("K")->zoom, 1.0f);
    EXPECT_EQ(panel.get_SPRITE_by_name("K")->angle, 33);
    EXPECT_EQ(panel.get_SPRITE_by_name("K")->x, 1);
    EXPECT_EQ(panel.get_SPRITE_by_name("L")->zoom, 100.0f);
    EXPECT_EQ(panel.get_SPRITE_by_name("L")->angle, -4);
}

TEST(Panel, RecordCutShortKeepsWhatThePreviousRecordLeft)
{
    OBJET panel(0, 0, "3");
    // B stops after its x, so its other fields come from whatever was read last: y 5 from the
    // label, and key 16711935 (0xFF00FF), additive, zoom and angle from slider A.
    load(panel, write_rc("cut.RC", "SLIDER A KNOB 60 10 1 16711935 1 1.5 7\nLABEL L TEXT 4 5 2 12 255\n"
                                   "SLIDER B KNOB2 5"));
    auto* b = dynamic_cast<SLIDER*>(panel.get_SPRITE_by_name("B"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::string(b->sprite_NAME), "KNOB2");
    EXPECT_EQ(b->x, 5);
    EXPECT_EQ(b->y, 5);  // the label's y was the last one read
    EXPECT_EQ(b->key, 0xFF00FFu);
    EXPECT_EQ(b->additive, 1);
    EXPECT_EQ(b->zoom, 1.5f);
    EXPECT_EQ(b->angle, 7);

    OBJET other(0, 0, "3");
    load(other, write_rc("cut_label.RC", "LABEL L TEXT 4 5 2 12 255\nLABEL M WORDS 8"));
    auto* m = dynamic_cast<LABEL*>(other.get_SPRITE_by_name("M"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(std::string(m->caption), "WORDS");
    EXPECT_EQ(m->x, 8);
    EXPECT_EQ(m->y, 5);
    // Unlike y, a label's font, size and colour are not carried over from the label before; they
    // start from 0 in each record.
    EXPECT_EQ(m->font, 0);
    EXPECT_EQ(m->size, 0);
    EXPECT_EQ(m->colour, 0u);
}

TEST(Panel, MalformedFilesGiveMessagesAndStayInTheirFields)
{
    const std::string long_word(5000, 'w');
    // A bad number ends its record, but the child is still added with what was read so far. A
    // keyword found in place of a number is not lost: it starts the next record, so B follows A.
    // 99999999999 does not fit in 32 bits and is refused, while a colour of 4294967295, the
    // largest unsigned 32-bit value, is accepted. Words outside a record are skipped, and an empty
    // file is a successful load.
    const struct {
        const char* what;
        std::string text;
        // Listed newest first, as names returns them. For the long word, the two characters of 9_
        // and 77 letters make the 79 that a child's name can hold.
        std::vector<std::string> children;
        const char* message;
    } cases[] = {
        {"bad number", "SLIDER A KNOB x1 10 0 0 0 1.0 0 SLIDER B KNOB 1 2 0 0 0 1.0 0", {"9_B", "9_A"},
         "record 0: [x1] is not a number, the record ends there"},
        {"bad zoom", "BUTTON A ON OFF 0 1 2 0 0 0 1.0.0 0", {"9_A"}, "[1.0.0] is not a number"},
        {"number out of range", "LABEL A T 1 2 0 10 99999999999", {"9_A"}, "[99999999999] is not a number"},
        {"next keyword where a number was", "SPRITE A P 0 1 2 0 0 0 1.0 0 LABEL B T 1 2 0 10 0", {"9_B", "9_A"},
         "[LABEL] is not a number"},
        {"colour past 31 bits", "LABEL A T 1 2 0 10 4294967295", {"9_A"}, ""},
        {"long words", "SPRITE " + long_word + " " + long_word + " " + long_word + " 1 2 0 0 0 1.0 0 255",
         {"9_" + std::string(77, 'w')}, ""},
        {"unknown words", "HELLO 12 LABEL A T 1 2 0 10 0 WORLD", {"9_A"}, ""},
        {"empty", "", {}, ""},
    };
    for (const auto& c : cases) {
        OBJET panel(0, 0, "9");
        const Loaded l = load(panel, write_rc("malformed.RC", c.text));
        EXPECT_EQ(l.result, 1) << c.what;
        EXPECT_EQ(names(panel), c.children) << c.what;
        EXPECT_TRUE(says(l.out, c.message)) << c.what;
    }
    OBJET panel(0, 0, "9");
    load(panel, write_rc("long_caption.RC", "LABEL A " + long_word + " 1 2 0 10 0"));
    // A caption holds 799 characters, far more than a name, and the rest of the 5000 is cut.
    EXPECT_EQ(std::string(dynamic_cast<LABEL*>(panel.current->front().get())->caption), std::string(799, 'w'));
}

TEST(Panel, MissingFilesAreRefusedAndTheLongestNameIsCut)
{
    // The second path is a directory, which fopen can open for reading on Linux, yet it must be
    // refused with the same message as a missing file.
    for (const std::string& path : {std::string("/nonexistent/x.RC"), testing::TempDir()}) {
        OBJET panel(0, 0, "1");
        const Loaded l = load(panel, path);
        EXPECT_EQ(l.result, -1);
        EXPECT_EQ(l.out, "Failing to Load RC[" + path + "] (cause Fopen())\n");
    }
    const std::string long_name(900, 'n');
    OBJET panel(0, 0, long_name.c_str());
    EXPECT_EQ(std::string(panel.name), long_name.substr(0, 799));
    load(panel, kExample);
    // The panel's name goes in front of the child's and fills the 79 characters by itself, so
    // nothing of the child's own name is left.
    EXPECT_EQ(std::string(panel.current->front()->NAME), long_name.substr(0, 79));

    // The failure comes from the constructor, before there is a panel to hand to load, so the hook
    // and the capture are set by hand here.
    set_fatal_hook([](int status) { throw FatalExit{status}; });
    testing::internal::CaptureStdout();
    EXPECT_THROW(OBJET(0, 0, nullptr), FatalExit);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cannot Create OBJET withouth a name\n");
    set_fatal_hook(nullptr);
}

TEST(Panel, LookupsSkipTheirPanelNumber)
{
    OBJET panel(0, 0, "7");
    for (const char* n : {"7_SLD_VOLUME", "12_SLD_VOLUME", "SLD_VOLUME", "7_BUTTON_A", "12_BUTTON_A"})
        panel.ajoute_en_entree(std::make_unique<SPRITE>(n, 0, 0, 0, 0, 0, 1.0f, 0, 0));
    // Searched from the back: the first added is found first.
    EXPECT_EQ(std::string(panel.get_SPRITE_by_name("SLD_VOLUME")->NAME), "7_SLD_VOLUME");
    // These children are plain SPRITEs, so the button lookup goes by the name and not by the
    // class: BUTTON_A is found and SLD_VOLUME is not.
    EXPECT_EQ(std::string(panel.get_BUTTON_by_name("BUTTON_A")->NAME), "7_BUTTON_A");
    EXPECT_EQ(panel.get_BUTTON_by_name("SLD_VOLUME"), nullptr);
    // Just a leading number is skipped. If any text up to the first underscore were, the child
    // named SLD_VOLUME would answer to VOLUME.
    EXPECT_EQ(panel.get_SPRITE_by_name("VOLUME"), nullptr);
    // Removes and destroys the oldest child, 7_SLD_VOLUME. The next match is 12_SLD_VOLUME,
    // although the panel is 7, so the number is skipped without being compared.
    panel.children.pop_back();
    EXPECT_EQ(std::string(panel.get_SPRITE_by_name("SLD_VOLUME")->NAME), "12_SLD_VOLUME");
}

TEST(Panel, PointedChildIsFoundFromTheBackWithThePanelsPlace)
{
    OBJET panel(100, 200, "1");
    // Text is passed through: a label on top over both takes no click.
    auto* text = panel.ajoute_en_entree(std::make_unique<LABEL>("TEXT", 0, 0, 0, 0, 0, 10, 0));
    // The label covers 20 by 20 pixels from the panel's corner, so a pointer over either sprite is
    // also over the text.
    text->setxyz(0, 0, 0);
    text->w = text->h = 20;
    auto* under = panel.ajoute_en_entree(std::make_unique<SPRITE>("1_UNDER", 0, 0, 0, 0, 0, 1.0f, 0, 0));
    auto* over = panel.ajoute_en_entree(std::make_unique<SPRITE>("1_OVER", 5, 5, 0, 0, 0, 1.0f, 0, 0));
    under->w = under->h = over->w = over->h = 10;
    // Pictures of 10 pixels cover their first 10 columns and rows, and no more.
    const struct {
        int x, y;
        SPRITE* found;
    } cases[] = {{100, 200, under}, {107, 207, under}, {112, 212, over}, {114, 214, over}, {115, 214, nullptr},
                 {114, 215, nullptr}, {99, 200, nullptr}, {7, 7, nullptr}};
    // The sprites cover columns 100 to 109 and 105 to 114. They overlap at (107, 207), where the
    // one added first wins, and 115 is the first column past the second. The mouse is in screen
    // coordinates, so (7, 7) misses although it would lie inside both as an offset within the
    // panel.
    for (const auto& c : cases) {
        mouse_x = c.x;
        mouse_y = c.y;
        EXPECT_EQ(panel.get_pointed_object(), c.found) << c.x << "," << c.y;
    }
    EXPECT_EQ(under->x, 0);  // put back after the test
}

TEST(Panel, ViewModesSwitchListsAndSize)
{
    OBJET panel(0, 0, "7");
    load(panel, write_rc("modes.RC", "THIS COLOR=1;WIDTH=200;HEIGHT=120; SLIDER K KNOB 1 2 0 0 0 1.0 0 "
                                     "LABEL A T 1 2 0 10 0 BUTTON B ON OFF 0 1 2 0 0 0 1.0 0"));
    // ajoute_en_entree adds to the list current points to, so it is turned to the back list for
    // one child and then returned to the front list before the steps begin.
    panel.current = &panel.back_children;
    panel.ajoute_en_entree(std::make_unique<SPRITE>("7_BACK_PLATE", 0, 0, 0, 0, 0, 1.0f, 0, 0));
    panel.current = &panel.children;
    // Mode 0 switches between full view 1 and reduced view 2, which halves the width from 200 to
    // 100. Mode 4 shows the back list at full size, and asking for 3 from there leaves it on. The
    // steps run in order on one panel, each starting from the view the last one left.
    const struct {
        int mode, view;
        ChildList* list;
        float w;
    } steps[] = {{0, 2, &panel.children, 100}, {0, 1, &panel.children, 200}, {4, 4, &panel.back_children, 200},
                 {3, 4, &panel.back_children, 200}, {2, 2, &panel.children, 100}, {1, 1, &panel.children, 200}};
    for (const auto& s : steps) {
        EXPECT_EQ(panel.toggle_view_mode(s.mode), 1);
        EXPECT_EQ(panel.view_mode, s.view) << s.mode;
        EXPECT_EQ(panel.current, s.list) << s.mode;
        EXPECT_EQ(panel.w, s.w) << s.mode;
        EXPECT_EQ(panel.changed, 1);
    }
    // Returns how many children it went through: the slider, the label and the button. The back
    // plate is in the other list and is not counted.
    EXPECT_EQ(panel.toggle_all_draw_flag(0), 3);
    EXPECT_EQ(panel.children.back()->dirty, 0);
}

TEST(Panel, MessagesReachTheirWidgetsOldestFirst)
{
    OBJET panel(0, 0, "7");
    load(panel, kExample);
    auto* button = dynamic_cast<BUTTON*>(panel.get_SPRITE_by_name("POWER"));
    auto* slider = dynamic_cast<SLIDER*>(panel.get_SPRITE_by_name("SLD_VOLUME"));
    SPRITE* background = panel.get_SPRITE_by_name("IMAGE_FOND");
    // The order matters: the button ends with touched at 0 because TOUCH_OUT is handled after
    // TOUCH_IN.
    panel.ajoute_message(text_message("TOUCH_IN", button));
    panel.ajoute_message(text_message("TOUCH_OUT", button));
    panel.ajoute_message(text_message("SLD_DOWN", slider));
    panel.ajoute_message(text_message("SLD_DOWN", background));  // not a widget: dropped
    SDL_Event user{};
    user.type = SDL_USEREVENT;
    // An SDL event without a target goes through the same queue, which must still end up empty.
    panel.ajoute_message(MESSAGE(1, user, nullptr, nullptr));
    // The dropped message's trace line, printed only when tracing.
    setenv("ZSY_TRACE", "1", 1);
    testing::internal::CaptureStdout();
    panel.ajoute_message(text_message("NOBODY", nullptr));
    panel.evolue();
    // The variable belongs to the whole process, so leaving it set would add trace lines to the
    // output later tests compare exactly.
    unsetenv("ZSY_TRACE");
    // Just the first four characters are compared, so further output while tracing does not
    // matter.
    EXPECT_EQ(testing::internal::GetCapturedStdout().substr(0, 4), "ZZZ\n");
    EXPECT_TRUE(panel.messages.empty());
    // The redraw the messages caused stepped the widgets too.
    EXPECT_TRUE(button->messages.empty());
    // evolue hands the messages on to the widgets' own queues, and the redraw then makes the
    // widgets act on them, so one call is enough to see the effects here.
    EXPECT_EQ(button->touched, 0);
    EXPECT_EQ(slider->angle, 1);
}

TEST(Panel, WritingNeedsAPanelNumberOnTheFrontChild)
{
    // What is dropped on writing runs up to and including the first underscore: 7_BB_C gives BB_C,
    // and _A, with no digits at all, still gives A.
    const struct {
        const char* front;
        const char* written;
    } cases[] = {{"12_A", "A"}, {"123_A", "A"}, {"1_A", "A"}, {"_A", "A"}, {"7_BB_C", "BB_C"}};
    for (const auto& c : cases) {
        OBJET panel(0, 0, "1");
        panel.ajoute_en_entree(std::make_unique<SPRITE>(c.front, 0, 0, 0, 0, 0, 1.0f, 0, 0));
        const std::string path = testing::TempDir() + "prefix.RC";
        panel.view_RC(path.c_str());
        const std::string text = read_file(path);
        // The tabs on both sides make the whole name match, so a leftover digit or a cut letter
        // would fail.
        EXPECT_NE(text.find(std::string("SPRITE\t") + c.written + "\t"), std::string::npos) << c.front << text;
    }
    OBJET panel(0, 0, "1");
    // Without an underscore there is no prefix to cut, so writing stops with a message and exit
    // status 1.
    panel.ajoute_en_entree(std::make_unique<SPRITE>("ABCDE", 0, 0, 0, 0, 0, 1.0f, 0, 0));
    set_fatal_hook([](int status) { throw FatalExit{status}; });
    testing::internal::CaptureStdout();
    int status = 0;
    try {
        panel.view_RC((testing::TempDir() + "bad.RC").c_str());
    } catch (const FatalExit& e) {
        status = e.status;
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ARF stf wrong during save element [ABCDE]\n");
    EXPECT_EQ(status, 1);
    set_fatal_hook(nullptr);

    OBJET empty(0, 0, "1");
    const std::string path = testing::TempDir() + "empty.RC";
    // With no children there is no prefix to look for, so an empty panel is written without the
    // fatal exit, as a lone THIS record of zeros.
    empty.view_RC(path.c_str());
    EXPECT_EQ(read_file(path), "THIS\nCOLOR=0;WIDTH=0;HEIGHT=0;ALPHA=0;\n");
}
