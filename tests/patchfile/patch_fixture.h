// Helpers for patch-file tests: patches written to a scratch folder and loaded with their messages.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/fatal.h"
#include "engine/generator.h"
#include "engine/note_table.h"
#include "patchfile/patch_messages.h"

struct FatalExit {
    int status;
};

// A folder of its own per test program run, under /tmp, removed when the program ends.
inline std::string scratch(const std::string& file)
{
    struct FOLDER {
        FOLDER()
        {
            char pattern[] = "/tmp/zsy_patchfile_XXXXXX";
            const char* made = mkdtemp(pattern);
            EXPECT_NE(made, nullptr) << "no scratch folder under /tmp";
            path = made ? made : "";
        }
        ~FOLDER()
        {
            std::error_code ignored;
            if (!path.empty())
                std::filesystem::remove_all(path, ignored);
        }
        std::string path;
    };
    static const FOLDER folder;
    return folder.path + "/" + file;
}

inline std::string write_file(const std::string& file, const std::string& text)
{
    const std::string path = scratch(file);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The text with the scratch folder left out of the paths it names: "patch.zsy:3: ...".
inline std::string without_scratch(std::string text)
{
    const std::string folder = scratch("");
    for (size_t at; (at = text.find(folder)) != std::string::npos;)
        text.erase(at, folder.size());
    return text;
}

struct Loaded {
    std::unique_ptr<GENERATOR> patch = std::make_unique<GENERATOR>();
    int result = -100;
    std::string out;
    std::string messages; // the reader's messages kept for a window, one per line
    bool exited = false;
    int status = 0;
};

// Loads a patch file, catching the program's fatal exit and what it printed.
inline Loaded load_path(const std::string& path)
{
    fill_NOTE2FREQ();
    set_fatal_hook([](int status) { throw FatalExit{status}; });
    take_patch_messages(); // what earlier loads left
    Loaded loaded;
    testing::internal::CaptureStdout();
    try {
        loaded.result = loaded.patch->load_ZSY(path.c_str());
    } catch (const FatalExit& e) {
        loaded.exited = true;
        loaded.status = e.status;
    }
    std::fflush(stdout);
    loaded.out = without_scratch(testing::internal::GetCapturedStdout());
    for (const std::string& line : take_patch_messages())
        loaded.messages += without_scratch(line) + "\n";
    set_fatal_hook(nullptr);
    return loaded;
}

inline Loaded load_text(const std::string& text, const std::string& file = "patch.zsy")
{
    return load_path(write_file(file, text));
}

inline std::string objects(const std::string& lines)
{
    return "BEGIN_OBJECTS_DECLARE\n" + lines + "END_OBJECTS_DECLARE\n";
}

inline std::string links(const std::string& lines) { return "BEGIN_LINKS_DECLARE\n" + lines + "END_LINKS_DECLARE\n"; }
