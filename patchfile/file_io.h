// Patch files: opening only what can be read to its end, and replacing files only once written whole.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Opens a regular file for reading ("r" or "rb"); null for anything else: a pipe or a device
// could block the reader or never end.
File open_regular(const char* path, const char* mode);

// The size in bytes of an open file.
long file_size(std::FILE* file);

// Writes a new version of path through write() into a temporary file beside it and renames it
// over path only when every byte reached the disk, so a failed write leaves the old file whole.
// False (and nothing changed) when the file could not be created, write() returned false, or a
// write failed.
bool replace_file(const char* path, const std::function<bool(std::FILE*)>& write);
