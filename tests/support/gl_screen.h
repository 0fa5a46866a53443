// Test helpers: a private Xvfb server, the shared OpenGL window on it, and pixel read-back.
#pragma once

#include <GL/gl.h>
#include <sys/types.h>
#include <cstdint>
#include <string>
#include <vector>

// Runs Xvfb on the first free display for as long as the object lives.
class Xvfb {
public:
    Xvfb();
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    std::string display;

private:
    pid_t pid = -1;
};

constexpr int kScreenW = 1024;
constexpr int kScreenH = 768;

// Opens (once per process) a 1024x768 OpenGL window through initGL on a private server.
void open_gl_screen();
// Clears both buffers to black and restores the state initGL leaves.
void reset_gl_screen();

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

// The window's pixels, rows from the top.
class Shot {
public:
    explicit Shot(GLenum buffer);
    Rgb at(int x, int row) const;
    // Rows of column x, from top, whose colour is c.
    std::vector<int> rows_of(int x, Rgb c) const;

private:
    std::vector<std::uint8_t> rgb;
};
