/*
 * Formats trace lines with vprintf, looking the switch up on each call; unset, 01 or true prints
 * nothing.
 */
#include "engine/trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool tracing()
{
    const char* value = std::getenv("ZSY_TRACE");
    return value && std::strcmp(value, "1") == 0;
}

void trace(const char* format, ...)
{
    if (!tracing())
        return;
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}
