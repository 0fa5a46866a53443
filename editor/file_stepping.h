// Patch editor: stepping to the next or previous file of a directory, as the sampler and sequencer panels do.
#pragma once

#include <string>

// The file-name part of a path: the text after its last '/' or '\' (one in first place does not count).
const char* recupere_nom_fichier_extreme_droite(const char* path);
// The directory's entry after (or before) the current file in its file list, the same entry at the end of
// the list; empty when the list is empty or does not hold the current file.
std::string recupere_nom_fichier_suivant(const char* current, const char* directory, const char* extension);
std::string recupere_nom_fichier_precedent(const char* current, const char* directory, const char* extension);

// The path of the neighbouring file inside the directory, or empty with a message when there is none or
// it would not fit in a field of field_size characters.
std::string neighbour_path(const char* current, const char* directory, const char* extension, bool next,
                           std::size_t field_size);
