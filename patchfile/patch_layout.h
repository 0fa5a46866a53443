// Patch files: a patch written back in the layout of the file it was read from, comments included.
#pragma once

#include <string>
#include <vector>

// The whole text of a patch file from its object lines and link lines (each "NAME;...;" without a line end):
// lines whose name the file at `original` holds stand in that file's order, its comments where they stood;
// the other lines follow, in the order given. An unreadable `original` gives the lines in the order given.
std::string lay_out_patch(const char* original, const std::vector<std::string>& objects,
                          const std::vector<std::string>& links);
