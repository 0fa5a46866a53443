// Tests: a zsyedit process in a private X server, driven by xdotool and read back from the screen.
#pragma once

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "gl_screen.h"

// Last: Xlib defines macros that clash with the test framework.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// The rows of the window's foot, where the editor writes its lines and questions.
constexpr int kBandTop = 720;

inline std::string read_file(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Runs xdotool on the test's display, as a person's mouse and keyboard would act; returns what it printed.
inline std::string xdotool(const std::string& display, const std::vector<std::string>& args, int* status = nullptr)
{
    ChildProcess tool("/usr/bin/xdotool", args, {"DISPLAY=" + display});
    tool.wait_for("never printed", 0.2);
    const int code = tool.wait_exit(60);
    if (status)
        *status = code;
    return tool.output();
}

// Keys typed one at a time, slowly enough that the window never takes two alike for a held key.
inline void keys(const std::string& display, const std::vector<std::string>& names)
{
    std::vector<std::string> args = {"key", "--delay", "150"};
    args.insert(args.end(), names.begin(), names.end());
    xdotool(display, args);
}

inline void type(const std::string& display, const std::string& text)
{
    xdotool(display, {"type", "--delay", "150", text});
}

// Lit pixels of the screen's rows from `top` down, one in four each way.
inline int lit_pixels(Display* d, int top = 0)
{
    XImage* image = XGetImage(d, DefaultRootWindow(d), 0, top, kScreenW, kScreenH - top, AllPlanes, ZPixmap);
    if (!image)
        return 0;
    int lit = 0;
    for (int y = 0; y < kScreenH - top; y += 4)
        for (int x = 0; x < kScreenW; x += 4)
            lit += (XGetPixel(image, x, y) & 0xFFFFFF) != 0;
    XDestroyImage(image);
    return lit;
}

// The whole screen, a pixel a word.
inline std::vector<unsigned long> screen_of(Display* d)
{
    std::vector<unsigned long> pixels;
    XImage* image = XGetImage(d, DefaultRootWindow(d), 0, 0, kScreenW, kScreenH, AllPlanes, ZPixmap);
    if (!image)
        return pixels;
    for (int y = 0; y < kScreenH; y++)
        for (int x = 0; x < kScreenW; x++)
            pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
    XDestroyImage(image);
    return pixels;
}

// A zsyedit playing `patch` on the server, its menus answered, its window drawn.
class Editor {
public:
    // Silent, or playing through the JACK server of that name.
    Editor(const Xvfb& server, const std::string& patch, int port,
           ChildProcess::Streams streams = ChildProcess::Streams::pipes, const std::string& jack_server = "")
        : display_(server.display),
          process_(bin_path("zsyedit"), {patch},
                   {"DISPLAY=" + server.display, "LIBGL_ALWAYS_SOFTWARE=1", remote_port_env(port),
                    "LSAN_OPTIONS=suppressions=" ZSY_SOURCE_DIR "/tests/support/x11.supp",
                    "JACK_DEFAULT_SERVER=" + jack_server},
                   streams)
    {
        process_.send(jack_server.empty() ? "41" : "51");  // NoSound, its only driver; or JACK, its one server
        x_ = XOpenDisplay(display_.c_str());
    }
    ~Editor()
    {
        if (x_)
            XCloseDisplay(x_);
    }

    // Waits, reading the program's output, until `done` holds; false after a generous while.
    bool wait_until(const std::function<bool()>& done)
    {
        for (int attempt = 0; attempt < 600; attempt++) {
            if (done())
                return true;
            process_.wait_for("never printed", 0.05);
        }
        return done();
    }
    bool drawn()
    {
        return process_.wait_for("Genrators", 60) && wait_until([this] { return lit_pixels(x_) >= 1000; });
    }
    std::string title() { return xdotool(display_, {"search", "--name", "zsyedit", "getwindowname", "%@"}); }
    bool title_starts(const std::string& start)
    {
        return wait_until([&] { return title().rfind(start, 0) == 0; });
    }
    // Something is written at the window's foot.
    bool band_shown()
    {
        return wait_until([this] { return lit_pixels(x_, kBandTop) > 0; });
    }
    bool band_gone()
    {
        return wait_until([this] { return lit_pixels(x_, kBandTop) == 0; });
    }
    // The window manager's close button: the WM_DELETE_WINDOW message of the X protocol.
    void close_button()
    {
        const Window w = static_cast<Window>(std::stoul(xdotool(display_, {"search", "--name", "zsyedit"})));
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(x_, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(x_, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(x_, w, False, NoEventMask, &e);
        XFlush(x_);
    }
    // The first oscillator panel stands at (0, 25); its frequency knob's centre is (26, 115): five pixels up
    // while the button is held turn it five fine steps down.
    void turn_knob()
    {
        xdotool(display_, {"mousemove", "58", "98", "sleep", "0.3", "mousedown", "1", "sleep", "0.3", "mousemove",
                           "58", "93", "sleep", "0.5", "mouseup", "1", "sleep", "0.3"});
    }

    // Lets the program run, reading its output, for a while: no assertion waits on it.
    void pause(double seconds) { process_.wait_for("never printed", seconds); }
    // The program's resident size in kB, from the kernel's status of the process.
    long resident_kb() const
    {
        std::ifstream status("/proc/" + std::to_string(process_.pid()) + "/status");
        std::string word;
        while (status >> word)
            if (word == "VmRSS:") {
                long kb = 0;
                status >> kb;
                return kb;
            }
        return 0;
    }

    ChildProcess& process() { return process_; }
    Display* x() { return x_; }

private:
    std::string display_;
    ChildProcess process_;
    Display* x_ = nullptr;
};
