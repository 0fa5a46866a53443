// Patch files: the objects section's kinds, for an editor that creates modules as a patch file would.
#pragma once

#include <string>
#include <vector>

class GENERATOR;
struct Where;

// The words that make a line of the objects section create a module, in the reader's order.
std::vector<std::string> module_kinds();
// Reads one line of the objects section into the patch, as it would be read from a file.
void read_object_line(GENERATOR& patch, const std::string& line, const Where& at);
