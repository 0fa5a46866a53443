// Synthesis engine: the developers' trace lines, printed only when ZSY_TRACE=1 is in the environment.
#pragma once

// True when ZSY_TRACE=1 is in the environment now.
bool tracing();
// Prints a formatted trace line on standard output when tracing() holds; never call it on the audio path.
void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
