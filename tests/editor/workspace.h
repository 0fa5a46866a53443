// A folder standing for the repository while it lives, as the working directory: the patches and partitions
// copied, so that saves write there, and the rest linked.
#pragma once

#include <stdlib.h>

#include <filesystem>

class Workspace {
public:
    Workspace() : home_(std::filesystem::current_path())
    {
        namespace fs = std::filesystem;
        char pattern[] = "/tmp/zsy_workspace_XXXXXX";
        folder_ = mkdtemp(pattern);
        for (const char* linked : {"RC", "GFX", "Zeb_Engine", "Sounds", "FOND_GLOBAL.RC"})
            fs::create_symlink(home_ / linked, folder_ / linked);
        for (const char* copied : {"ZSY", "PARTITIONS"})
            fs::copy(home_ / copied, folder_ / copied, fs::copy_options::recursive);
        fs::current_path(folder_);
    }
    ~Workspace()
    {
        std::filesystem::current_path(home_);
        std::filesystem::remove_all(folder_);
    }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

private:
    std::filesystem::path home_;
    std::filesystem::path folder_;
};
