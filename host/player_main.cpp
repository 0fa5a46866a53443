// player: plays a patch in real time.
#include <SDL.h>
#include <cstdio>

#include "engine/generator.h"
#include "host/wave_viewer.h"
#include "remote/front_panel.h"

int main(int argc, char** argv)
{
    // Lines reach a pipe as they are printed, as they reach a terminal.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("Zmodular - InitSound&LoadZSY\n");
    init_Z_MODULAR(argc, argv);
    std::printf("Don't forget to put a ZSY file name after the command ...\n");
    publish_patch(gen);
    CONTROL_LOOP front_panel;

    const char* argument = argc > 1 ? argv[1] : "(null)";
    for (;;) {
        std::printf("Reading [%s][%s]\n", argument, argument);
        SDL_Delay(1000);
    }
}
