#include <gtest/gtest.h>

#include <unistd.h>
#include <string>

#include "child_process.h"
#include "gl_screen.h"

// Last: Xlib defines macros that clash with the test framework.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// Counts white pixels on scopetest's first baseline (scene row 128, window row 115) of the screen.
int baseline_pixels(Display* d)
{
    XImage* image = XGetImage(d, DefaultRootWindow(d), 0, 114, kScreenW, 3, AllPlanes, ZPixmap);
    if (!image)
        return 0;
    int white = 0;
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < kScreenW; x++)
            white += (XGetPixel(image, x, y) & 0xFFFFFF) == 0xFFFFFF;
    XDestroyImage(image);
    return white;
}

} // namespace

TEST(ScopeTestProgram, RunsUnderXvfbAndDrawsItsBaselines)
{
    Xvfb server;
    ASSERT_FALSE(server.display.empty());
    ChildProcess scopetest(bin_path("scopetest"), {},
                           {"DISPLAY=" + server.display, "LIBGL_ALWAYS_SOFTWARE=1"});
    Display* d = XOpenDisplay(server.display.c_str());
    EXPECT_NE(d, nullptr);
    // The trace advances a column a frame: wait until a stretch of baseline is on screen.
    int white = 0;
    for (int attempt = 0; d && attempt < 400 && white < 100; attempt++) {
        usleep(50000);
        white = baseline_pixels(d);
    }
    EXPECT_GE(white, 100);
    if (d)
        XCloseDisplay(d);
    // SDL turns SIGTERM into a quit event that scopetest never reads, so it is killed outright.
    scopetest.kill_now();
}
