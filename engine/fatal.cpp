/*
 * Ends the program by one route: an installed hook runs first and may leave by throwing; if it
 * returns, stdout is flushed and the program exits.
 */
#include "engine/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace {
FatalHook fatal_hook = nullptr;
}

void set_fatal_hook(FatalHook hook) { fatal_hook = hook; }

void zsy_exit(int status)
{
    if (fatal_hook)
        fatal_hook(status);
    std::fflush(stdout);
    std::exit(status);
}
