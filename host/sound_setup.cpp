#include "host/sound_setup.h"

#include <pthread.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "engine/fatal.h"
#include "host/wave_viewer.h"

namespace {

constexpr float kRequiredVersion = 3.74f;
constexpr int kEscape = 27;
constexpr int kSelectFailed = static_cast<int>(0xdeadbeef);
const char* const kSeparator = "---------------------------------------------------------\n";

struct termios saved_settings;
bool terminal_switched = false;
// The signals that end the player from the terminal or the desktop.
const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

const char* const kErrorTexts[] = {
    "No errors",
    "Cannot call this command after FSOUND_Init.  Call FSOUND_Close first.",
    "This command failed because FSOUND_Init was not called",
    "Error initializing output device.",
    "The output device is already in use and cannot be reused.",
    "Playing the sound failed.",
    "Soundcard does not support the features needed for this soundsystem (16bit stereo output)",
    "Error setting cooperative level for hardware.",
    "Error creating hardware sound buffer.",
    "File not found",
    "Unknown file format",
    "Error loading file",
    "Not enough memory ",
    "The version number of this file format is not supported",
    "An invalid parameter was passed to this function",
    "Tried to use an EAX command on a non EAX enabled channel or output.",
    "Failed to allocate a new channel",
    "Recording not supported on this device",
    "Required Mediaplayer codec is not installed",
};

const char* output_name(int output)
{
    switch (output) {
    case 0: return "NoSound";
    case 1: return "Windows Multimedia Waveout";
    case 2: return "Direct Sound";
    case 4: return "Open Sound System";
    case 5: return "Enlightment Sound Daemon";
    case 6: return "Alsa";
    case 7: return "ASIO";
    case kOutputJack: return "JACK";
    default: return "";
    }
}

void atexit_restore() { tcatexit(); }

// Set by a program that ends itself when told to; called on the watcher's thread.
std::atomic<EndingAction> ending_action{nullptr};

// An ending signal is taken by a thread of its own with sigwait(), not by a handler: the thread
// sanitizer defers a handler's signal and at times never runs the handler, so the program played on.
// The watcher puts the terminal back, then the program dies of the signal as if nobody had caught it,
// unless the program handed in an ending action of its own.
void restore_on_signals()
{
    sigset_t ending;
    sigemptyset(&ending);
    for (int signal : kEndingSignals) {
        struct sigaction current {};
        // Signals the shell told us to ignore stay ignored.
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            sigaddset(&ending, signal);
    }
    // Blocked before the sound and remote threads start, so that they all inherit it.
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    std::thread([ending] {
        int signal = 0;
        while (sigwait(&ending, &signal) == 0) {
            if (const EndingAction action = ending_action.load()) {
                action(signal);
                continue;
            }
            tcatexit();
            std::signal(signal, SIG_DFL);
            sigset_t taken;
            sigemptyset(&taken);
            sigaddset(&taken, signal);
            pthread_sigmask(SIG_UNBLOCK, &taken, nullptr);
            raise(signal);
            return;
        }
    }).detach();
}

void choose_output()
{
    std::printf("%s", kSeparator);
    std::printf("Output Type\n");
    std::printf("%s", kSeparator);
    std::printf("1 - OSS - Open Sound System\n");
    std::printf("2 - ESD - Elightment Sound Daemon\n");
    std::printf("3 - ALSA 0.9 - Advanced Linux Sound Architecture\n");
    std::printf("4 - NoSound\n");
    std::printf("5 - JACK - JACK Audio Connection Kit (or PipeWire)\n");
    std::printf("%s", kSeparator);
    std::printf("Press a corresponding number or ESC to quit\n");
    std::fflush(stdout);

    switch (getch()) {
    case '1': FSOUND_SetOutput(kOutputOss); break;
    case '2': FSOUND_SetOutput(kOutputEsd); break;
    case '3': FSOUND_SetOutput(kOutputAlsa); break;
    case '4': FSOUND_SetOutput(kOutputNoSound); break;
    case '5': FSOUND_SetOutput(kOutputJack); break;
    default: zsy_exit(0);
    }
}

int choose_driver()
{
    std::printf("%s", kSeparator);
    std::printf("%s", output_name(FSOUND_GetOutput()));
    std::printf(" Driver list\n");
    std::printf("%s", kSeparator);
    const int count = FSOUND_GetNumDrivers();
    for (int i = 0; i < count; i++)
        std::printf("%d - %s\n", i + 1, FSOUND_GetDriverName(i));
    std::printf("%s", kSeparator);
    std::printf("Press a corresponding number or ESC to quit\n");
    std::fflush(stdout);

    for (;;) {
        const int key = getch();
        if (key == kEscape || key == EOF || key == kSelectFailed)
            zsy_exit(0);
        if (key - '1' >= 0 && key - '1' < count)
            return key - '1';
    }
}

} // namespace

int init_sound()
{
    if (FSOUND_GetVersion() < kRequiredVersion) {
        std::printf("Error : You are using the wrong DLL version!  You should be using FMOD %.02f\n",
                    static_cast<double>(kRequiredVersion));
        return 0;
    }
    choose_output();
    FSOUND_SetDriver(choose_driver());
    if (!FSOUND_Init(Frequency, 32, 0)) {
        std::printf("Error!\n");
        std::printf("%s\n", FMOD_ErrorString(FSOUND_GetError()));
        return 0;
    }
    return 1;
}

int getch()
{
    if (!terminal_switched) {
        terminal_switched = true;
        init_terminal();
    }
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(0, &readable);
    if (select(1, &readable, nullptr, nullptr, nullptr) < 0) {
        std::printf("wincompat.h: select() on fd 0 failed\n");
        return kSelectFailed;
    }
    // One byte straight from the descriptor: a buffered read would swallow keys the next select waits for.
    unsigned char key = 0;
    return read(0, &key, 1) == 1 ? key : EOF;
}

// Keys come one at a time, without waiting for Enter. A pipe is not a terminal: nothing to switch.
void init_terminal()
{
    struct termios raw;
    if (tcgetattr(0, &saved_settings) != 0 || tcgetattr(0, &raw) != 0)
        return;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    std::atexit(atexit_restore);
    restore_on_signals();
    tcsetattr(0, TCSANOW, &raw);
}

int tcatexit() { return tcsetattr(0, TCSANOW, &saved_settings); }

void set_ending_action(EndingAction action) { ending_action.store(action); }

const char* FMOD_ErrorString(int code)
{
    const int known = static_cast<int>(sizeof kErrorTexts / sizeof kErrorTexts[0]);
    if (code < 0 || code >= known)
        return "Unknown error";
    return kErrorTexts[code];
}

void* dspcallback(void*, void* buffer, int length, void*)
{
    auto* samples = static_cast<std::int16_t*>(buffer);
    for (int i = 0; i < 2 * length; i++)
        samples[i] = static_cast<std::int16_t>(samples[i] >> 1);
    return buffer;
}

int endcallback(FSOUND_STREAM*, void* buffer, int, void*)
{
    if (buffer)
        std::printf("\nSYNCHPOINT : %s\n", static_cast<const char*>(buffer));
    else
        std::printf("\nSTREAM ENDED!!\n");
    return 1;
}
