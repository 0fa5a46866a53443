#include "patchfile/patch_messages.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Only the thread that reads patches (start-up, the editor's reloads) reaches this store.
std::vector<std::string>& kept()
{
    static std::vector<std::string> lines;
    return lines;
}

} // namespace

void patch_message(const char* format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::printf("%s\n", line);
    // A program that never takes them (the player) keeps only the latest.
    constexpr std::size_t kKept = 200;
    if (kept().size() == kKept)
        kept().erase(kept().begin());
    kept().emplace_back(line);
}

std::vector<std::string> take_patch_messages()
{
    std::vector<std::string> lines;
    lines.swap(kept());
    return lines;
}
