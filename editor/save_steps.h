// Patch editor: the sequencers' steps saved with a patch, in partition files that the patch names.
#pragma once

#include <string>
#include <vector>

class GENERATOR;

// Steps edited since the partition file was read (or never in one) are saved in a partition file of the
// patch's own, "PARTITIONS/<patch>_<sequencer>.PAR", which the sequencer then names; a file that another
// patch of ZSY/ names is never written. Adds the files written to `written`; false with `failure` set when
// one could not be written.
bool save_steps(GENERATOR& patch, const std::string& patch_name, std::vector<std::string>& written,
                std::string& failure);
