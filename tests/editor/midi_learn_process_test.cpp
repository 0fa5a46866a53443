// MIDI learn through the real thing: zsyedit in a private X server playing into a private JACK server, a knob
// right-clicked with xdotool, a controller moved by a JACK MIDI client of the test's, the knob read back on screen.
#include <gtest/gtest.h>

#include <jack/midiport.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "jack_fixture.h"
#include "zsyedit_fixture.h"

namespace {

constexpr int kLearnPort = 26091;
constexpr int kRate = 44100;
constexpr double kPatience = 30;
// ZSY/vco.zsy's first oscillator, VCO_TREMOLO, stands at the window's top left; its frequency knob is drawn here.
constexpr int kKnobX = 58, kKnobY = 98;
constexpr int kKnobHalf = 20;
constexpr const char* kComment = "# MIDI controller, module, knob: one binding a line\n";

// A MIDI keyboard's controllers: a JACK client whose output feeds zsyedit:midi_in, one message a period at most.
class Controllers {
public:
    explicit Controllers(const std::string& server) : client_(join(server, "zsy_controllers"))
    {
        if (!client_)
            return;
        out_ = jack_port_register(client_, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client_, play, this);
        ok_ = out_ && jack_activate(client_) == 0 &&
              jack_connect(client_, "zsy_controllers:midi_out", "zsyedit:midi_in") == 0;
    }
    ~Controllers()
    {
        if (client_)
            jack_client_close(client_);
    }
    Controllers(const Controllers&) = delete;
    Controllers& operator=(const Controllers&) = delete;

    bool ok() const { return ok_; }
    // Sends the controller's move in the next period.
    void move(int controller, int position) { due_.store(kDue | controller << 8 | position); }

private:
    static constexpr unsigned kDue = 1u << 16;

    static int play(jack_nframes_t frames, void* self)
    {
        auto* c = static_cast<Controllers*>(self);
        void* out = jack_port_get_buffer(c->out_, frames);
        jack_midi_clear_buffer(out);
        if (const unsigned due = c->due_.exchange(0)) {
            const unsigned char bytes[] = {0xB0, static_cast<unsigned char>(due >> 8),
                                           static_cast<unsigned char>(due & 0x7F)};
            jack_midi_event_write(out, 0, bytes, sizeof bytes);
        }
        return 0;
    }

    jack_client_t* client_;
    jack_port_t* out_ = nullptr;
    bool ok_ = false;
    std::atomic<unsigned> due_{0};
};

// The pixels of the knob's square.
std::vector<unsigned long> knob_pixels(Display* d)
{
    std::vector<unsigned long> pixels;
    XImage* image = XGetImage(d, DefaultRootWindow(d), kKnobX - kKnobHalf, kKnobY - kKnobHalf, 2 * kKnobHalf,
                              2 * kKnobHalf, AllPlanes, ZPixmap);
    if (!image)
        return pixels;
    for (int y = 0; y < 2 * kKnobHalf; y++)
        for (int x = 0; x < 2 * kKnobHalf; x++)
            pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
    XDestroyImage(image);
    return pixels;
}

void right_click_knob(const std::string& display)
{
    xdotool(display, {"mousemove", std::to_string(kKnobX), std::to_string(kKnobY), "sleep", "0.3", "click", "3",
                      "sleep", "0.3", "mousemove", "1000", "700", "sleep", "0.3"});
}

// Moves the controller and waits until the knob's picture shows something other than `from`; what it shows then.
std::vector<unsigned long> moved(Editor& editor, Controllers& keyboard, int position,
                                 const std::vector<unsigned long>& from)
{
    keyboard.move(74, position);
    editor.wait_until([&] { return knob_pixels(editor.x()) != from; });
    editor.pause(0.5); // the last frame's drawing lands
    return knob_pixels(editor.x());
}

} // namespace

// Right click, controller 74: the knob follows it and NAME.zsy.midi holds the binding; a new zsyedit reads it and
// the knob follows the controller as before, a line it cannot read named; a second right click unbinds the knob and
// the file says so.
TEST(ZsyeditMidiLearn, ARightClickAndAControllerBindTheKnobAndTheFileKeepsIt)
{
    JackServer jack(kRate);
    ASSERT_TRUE(jack.ready()) << jack.output();
    Xvfb server;
    ASSERT_FALSE(server.display.empty());
    const std::filesystem::path dir = testing::TempDir() + "midi_learn_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    const std::string patch = (dir / "learn.zsy").string(), bindings = patch + ".midi";
    std::filesystem::copy_file("ZSY/vco.zsy", patch, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(bindings);

    std::vector<unsigned long> at_zero, at_top;
    {
        Editor editor(server, patch, kLearnPort, ChildProcess::Streams::pipes, jack.name());
        ASSERT_TRUE(editor.drawn()) << editor.process().output();
        Controllers keyboard(jack.name());
        ASSERT_TRUE(keyboard.ok());

        right_click_knob(server.display);
        EXPECT_TRUE(editor.band_shown()) << "no line says a controller is awaited";
        keyboard.move(74, 127);
        ASSERT_TRUE(editor.process().wait_for("VCO_TREMOLO FREQ follows MIDI controller 74", kPatience))
            << editor.process().output();
        EXPECT_EQ(read_file(bindings), std::string(kComment) + "74 VCO_TREMOLO FREQ\n");
        // The move that bound the controller came before the binding: the knob shows the patch's value, tagged.
        editor.pause(0.5);
        at_zero = moved(editor, keyboard, 0, knob_pixels(editor.x()));
        at_top = moved(editor, keyboard, 127, at_zero);
        EXPECT_NE(at_top, at_zero);

        // Saved under another name, the patch takes its bindings along.
        const std::string other = "learn_" + std::to_string(getpid());
        const std::string other_path = "ZSY/" + other + ".zsy";
        // Gone however the test ends: a patch left in ZSY/ would fail the test that reads every project patch.
        struct Removed {
            std::string patch;
            ~Removed()
            {
                std::error_code ignored;
                std::filesystem::remove(patch, ignored);
                std::filesystem::remove(patch + ".midi", ignored);
            }
        } removed{other_path};
        keys(server.display, {"s", "End"});
        keys(server.display, std::vector<std::string>(20, "BackSpace"));
        type(server.display, other);
        keys(server.display, {"Return"});
        EXPECT_TRUE(editor.process().wait_for("Saved " + other_path, kPatience)) << editor.process().output();
        EXPECT_EQ(read_file(other_path + ".midi"), read_file(bindings));
        editor.process().send_signal(SIGTERM);
        EXPECT_EQ(editor.process().wait_exit(kPatience), 0) << editor.process().output();
    }

    // A line the reader cannot take is named with its file and line, on the terminal and in the window.
    std::ofstream(bindings, std::ios::app) << "74 VCO_TREMOLO\n";
    Editor editor(server, patch, kLearnPort + 1, ChildProcess::Streams::pipes, jack.name());
    ASSERT_TRUE(editor.drawn()) << editor.process().output();
    EXPECT_TRUE(editor.process().wait_for(bindings + ":3: [74 VCO_TREMOLO] is not CONTROLLER MODULE KNOB", kPatience))
        << editor.process().output();
    EXPECT_TRUE(editor.band_shown());
    Controllers keyboard(jack.name());
    ASSERT_TRUE(keyboard.ok());
    EXPECT_EQ(moved(editor, keyboard, 0, knob_pixels(editor.x())), at_zero) << "the binding was not read back";
    EXPECT_EQ(moved(editor, keyboard, 127, at_zero), at_top);

    right_click_knob(server.display);
    ASSERT_TRUE(editor.process().wait_for("VCO_TREMOLO FREQ no longer follows MIDI controller 74", kPatience))
        << editor.process().output();
    EXPECT_EQ(read_file(bindings), kComment);
    std::filesystem::remove_all(dir);
}
