// Graphics toolkit: the image library, pictures stored by name with one texture each.
#pragma once

#include <SDL.h>

#include <string_view>
#include <unordered_map>

#include "engine/fixed_text.h"

constexpr int kBiblioSlots = 400;
constexpr int kNameSize = 80;

class ZBIBLIO {
public:
    ZBIBLIO();
    explicit ZBIBLIO(const char* pack);
    // Pictures and textures stay for the whole process.
    ~ZBIBLIO() = default;
    // The index points into the library's own names.
    ZBIBLIO(const ZBIBLIO&) = delete;
    ZBIBLIO& operator=(const ZBIBLIO&) = delete;

    int get_index_image(const char* name) const;
    SDL_Surface* get_image(const char* name) const;
    int add_image(const char* name, SDL_Surface* s, int w, int h);
    int load_image_and_store_it(const char* path, const char* name);
    int load_image_and_store_it(SDL_Surface* s, const char* name);
    int refresh_GLimage(const char* name);
    int remove_image(const char* name);
    SDL_Surface* create_empty_surface(int w, int h, const char* name);
    void load_ZIM(const char* pack);
    void myGL_CreateTextureFrom(SDL_Surface* s, unsigned int texture, float min_filter, float mag_filter, bool mipmap);

    SDL_Surface* surfaces[kBiblioSlots] = {};
    char names[kBiblioSlots][kNameSize] = {};
    int count = 0;

private:
    // The slots by their names in `names`: panels look pictures up by name in every frame.
    std::unordered_map<std::string_view, int> index;

    void load_sheet(const char* entry, const char* path, FILE* pack);
    void cut_tile(SDL_Surface* sheet, int x, int y, int w, int h, const char* name);
};
