// Partition files: comparing a sequencer's steps with a file's.
#pragma once

class SEQUENCER;

// True when the file at path holds exactly the sequencer's partition block, as a save would write it now.
bool partition_file_holds(const SEQUENCER& sequencer, const char* path);
