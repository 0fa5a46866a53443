// Patch files: the lines a reader has for the patch's author, printed as they come and kept for a window.
#pragma once

#include <string>
#include <vector>

// Prints one line on standard output and keeps it for take_patch_messages().
void patch_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The lines kept since the last call, oldest first; the store is emptied.
std::vector<std::string> take_patch_messages();
