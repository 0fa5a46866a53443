#include "gl_screen.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>

#include "gfx/zeb_draw.h"

// Last: Xlib defines macros that clash with the test framework.
#include <X11/Xlib.h>

Xvfb::Xvfb()
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    // Xvfb writes its display number once it accepts clients.
    char number[16] = {};
    size_t used = 0;
    while (used + 1 < sizeof number && read(fds[0], number + used, 1) == 1 && number[used] != '\n')
        used++;
    close(fds[0]);
    number[used] = '\0';
    if (used == 0)
        return;
    // The number comes a moment before the server takes clients: wait for the first one to get in
    // (-noreset keeps that client's leaving from restarting the server under the next one).
    const std::string name = std::string(":") + number;
    for (int attempt = 0; attempt < 200; attempt++) {
        if (Display* d = XOpenDisplay(name.c_str())) {
            XCloseDisplay(d);
            display = name;
            return;
        }
        usleep(50000);
    }
}

Xvfb::~Xvfb()
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

void open_gl_screen()
{
    static Xvfb* server = nullptr;
    if (server)
        return;
    server = new Xvfb;
    ASSERT_FALSE(server->display.empty()) << "Xvfb did not start";
    setenv("DISPLAY", server->display.c_str(), 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    // The window stays to the end, so the OpenGL libraries that hold blocks stay loaded and named in
    // leak reports; the server goes, also when initGL ends the program.
    std::atexit([] { delete server; });
    initGL(kScreenW, kScreenH, "test", nullptr);
}

void reset_gl_screen()
{
    resizeWindow(kScreenW, kScreenH, 0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glColor4ub(255, 255, 255, 255);
    for (GLenum b : {GL_BACK, GL_FRONT}) {
        glDrawBuffer(b);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    glDrawBuffer(GL_BACK);
    glFinish();
}

Shot::Shot(GLenum buffer) : rgb(static_cast<size_t>(kScreenW) * kScreenH * 3)
{
    glFinish();
    glReadBuffer(buffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kScreenW, kScreenH, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
}

Rgb Shot::at(int x, int row) const
{
    if (x < 0 || x >= kScreenW || row < 0 || row >= kScreenH)
        return {-1, -1, -1};
    const std::uint8_t* p = &rgb[(static_cast<size_t>(kScreenH - 1 - row) * kScreenW + x) * 3];
    return {p[0], p[1], p[2]};
}

std::vector<int> Shot::rows_of(int x, Rgb c) const
{
    std::vector<int> rows;
    for (int row = 0; row < kScreenH; row++)
        if (at(x, row) == c)
            rows.push_back(row);
    return rows;
}

// The X and OpenGL client libraries keep a few blocks for the life of the process.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libX11.so\nleak:libGLX\nleak:libGLX_mesa\nleak:swrast_dri\nleak:libgallium\nleak:libLLVM\n"
           "leak:libglapi\nleak:libdrm\nleak:_dl_open\nleak:SDL_GL_LoadLibrary\nleak:X11_GL_LoadLibrary\n";
}
