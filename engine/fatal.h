// Synthesis engine: the one road out for the system's fatal errors.
#pragma once

using FatalHook = void (*)(int status);

// Ends the program with status; a test may install a hook that throws instead.
[[noreturn]] void zsy_exit(int status);

void set_fatal_hook(FatalHook hook);
