// Placeholder reader: opens the patch and keeps its path; objects and links come with the patch-file work.
#include <cstdio>
#include <cstring>

#include "engine/generator.h"

int GENERATOR::load_ZSY(const char* path)
{
    clear_ZSY();
    std::FILE* file = std::fopen(path, "r");
    if (!file) {
        std::printf("Must Specify a true filename\n");
        return 0;
    }
    std::snprintf(patch_path, sizeof patch_path, "%s", path);
    std::fclose(file);
    return load_ZSY_link(path);
}

int GENERATOR::load_ZSY_link(const char*) { return 1; }

int GENERATOR::save_ZSY(const char*) { return 0; }
