/*
 * Finds the file before or after the current one in a directory's list and builds a path that fits
 * the caller's field. neighbour_path asks one of the two stepping functions for an entry; both run
 * step_in_list, which matches by file name alone, and they differ only in the index rule they pass
 * to it. An empty string travels back up as the sign that there is nothing to load.
 */
#include "editor/file_stepping.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "gfx/zeb_draw.h"

namespace {

// Runs pick over the directory's list with the index of the current file, freeing the list afterwards.
template <class F>
std::string step_in_list(const char* current, const char* directory, const char* extension, F pick)
{
    std::vector<char*> list = get_file_list(directory, extension);
    const char* wanted = recupere_nom_fichier_extreme_droite(current);
    std::string found;
    for (std::size_t i = 0; i < list.size(); i++)
        if (std::strcmp(recupere_nom_fichier_extreme_droite(list[i]), wanted) == 0) {
            found = list[pick(i, list.size())];
            break;
        }
    for (char* entry : list)
        delete[] entry;
    return found;
}

} // namespace

const char* recupere_nom_fichier_extreme_droite(const char* path)
{
    // The scan ends at index 1: "kits/a.wav" gives "a.wav", while "/a.wav" comes back whole.
    for (std::size_t i = std::strlen(path); i-- > 1;)
        if (path[i] == '/' || path[i] == '\\')
            return path + i + 1;
    return path;
}

std::string recupere_nom_fichier_suivant(const char* current, const char* directory, const char* extension)
{
    return step_in_list(current, directory, extension,
                        [](std::size_t i, std::size_t count) { return i + 1 < count ? i + 1 : i; });
}

std::string recupere_nom_fichier_precedent(const char* current, const char* directory, const char* extension)
{
    return step_in_list(current, directory, extension, [](std::size_t i, std::size_t) { return i > 0 ? i - 1 : 0; });
}

std::string neighbour_path(const char* current, const char* directory, const char* extension, bool next,
                           std::size_t field_size)
{
    const std::string entry = next ? recupere_nom_fichier_suivant(current, directory, extension)
                                   : recupere_nom_fichier_precedent(current, directory, extension);
    // At either end of the list the entry is the current file again, so the result is then its
    // path and not empty.
    if (entry.empty()) {
        std::printf("No file next to [%s] in [%s]\n", current, directory);
        return entry;
    }
    const std::string path = std::string(directory) + "/" + entry;
    // The closing zero needs a place too: a field of 64 takes at most 63 characters.
    if (path.size() >= field_size) {
        std::printf("File name too long, not loaded: [%s]\n", path.c_str());
        return {};
    }
    return path;
}
