// The editor's sound start-up: the terminal menus, then the set-up window and the first output.
#include <cstdio>

#include "editor/scene.h"
#include "gfx/zeb_draw.h"
#include "host/sound_setup.h"
#include "host/wave_viewer.h"

// Returns 1 once an output is open, and 0 when the library is older than 3.74 or FSOUND_Init
// fails. The result of init_sound() is not looked at.
int init_sound_GRFX()
{
    init_sound();
    decor_config = new OBJET(0, 0, "1");
    decor_config->load_RC("FOND_GLOBAL.RC");
    if (FSOUND_GetVersion() < 3.74f) {
        ClearScreen(screen, 255, 0, 255);
        SDL_Flip(screen);
        return 0;
    }
    screen = SDL_SetVideoMode(358, 261, 0, 0x50000021);
    ClearScreen(screen, 255, 0, 255);
    // FMOD takes the output type and then the driver before FSOUND_Init, which opens what they
    // selected.
    FSOUND_SetOutput(4);
    std::printf("OSS\n");
    FSOUND_SetDriver(1);
    if (!FSOUND_Init(Frequency, 32, 0)) {
        std::printf("Error!\n");
        std::printf("%s\n", FMOD_ErrorString(FSOUND_GetError()));
        return 0;
    }
    // Indexed by the number FSOUND_GetOutput() returns, so the order matters: 4 prints "Open Sound
    // System". Number 3 has no name, and like anything outside 0 to 6 it leaves the heading
    // without one.
    static const char* const outputs[] = {"NoSound", "Windows Multimedia Waveout", "Direct Sound", nullptr,
                                          "Open Sound System", "Enlightment Sound Daemon", "ALSA"};
    const char* const separator = "---------------------------------------------------------\n";
    std::printf("%s", separator);
    const int output = FSOUND_GetOutput();
    if (output >= 0 && output < 7 && outputs[output])
        std::printf("%s", outputs[output]);
    std::printf(" Recording device driver list\n%s", separator);
    return 1;
}
