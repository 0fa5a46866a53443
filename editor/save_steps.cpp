#include "editor/save_steps.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/generator.h"
#include "engine/sequencer.h"
#include "patchfile/partition_file.h"

namespace {

// A part of a file name made of letters, digits, '-', '_' and '.', so that a patch can name the file in one word.
std::string file_word(const std::string& text)
{
    constexpr std::size_t kLongest = 100;
    std::string word;
    for (char c : text.substr(0, kLongest))
        word.push_back(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' ? c : '_');
    return word;
}

// True when a patch file of ZSY/ other than `except` names the partition file at path.
bool named_by_another_patch(const std::string& path, const std::string& except)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("ZSY", error)) {
        if (entry.path().extension() != ".zsy" || entry.path().filename() == except)
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        if (text.find("=" + path + ";") != std::string::npos)
            return true;
    }
    return false;
}

// The partition file of a sequencer of the patch saved as `patch_name`: named after both, and never one
// that another patch uses or that this save has taken for another sequencer.
std::string own_partition(const std::string& patch_name, const char* sequencer, const std::vector<std::string>& taken)
{
    const std::string stem = patch_name.size() > 4 && patch_name.substr(patch_name.size() - 4) == ".zsy"
                                 ? patch_name.substr(0, patch_name.size() - 4)
                                 : patch_name;
    const std::string base = "PARTITIONS/" + file_word(stem) + "_" + file_word(sequencer);
    std::string path = base + ".PAR";
    const auto used = [&](const std::string& p) {
        return std::find(taken.begin(), taken.end(), p) != taken.end() || named_by_another_patch(p, patch_name);
    };
    for (int n = 2; used(path); n++)
        path = base + "_" + std::to_string(n) + ".PAR";
    return path;
}

} // namespace

bool save_steps(GENERATOR& patch, const std::string& patch_name, std::vector<std::string>& written,
                std::string& failure)
{
    for (SEQUENCER* s : patch.sequencers) {
        if (s->partition_file[0] && partition_file_holds(*s, s->partition_file))
            continue;
        const std::string path = own_partition(patch_name, s->name, written);
        std::error_code error;
        std::filesystem::create_directory("PARTITIONS", error);
        if (!s->save_partition(path.c_str())) {
            failure = "Cannot write [" + path + "]: " + std::strerror(errno) + "; nothing saved";
            return false;
        }
        written.push_back(path);
    }
    return true;
}
