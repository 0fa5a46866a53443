// Patch files: tokens, numbers and files as every patch-file pass reads them.
#pragma once

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "engine/fixed_text.h"
#include "patchfile/zstr_parser.h"

class GENERATOR;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Opens only regular files: a device or a pipe could block or never end.
File open_regular(const char* path, const char* mode);

// Writes a file through a temporary one beside it, renamed over the path only once write has succeeded and
// every byte reached the disk, so a failed write leaves the old file as it was. Messages say what failed.
bool write_whole_file(const std::string& path, const std::function<bool(std::FILE*)>& write);

// Hands out the white-space-delimited tokens of a file, of any length, counting them from 1.
class TokenReader {
public:
    explicit TokenReader(std::FILE* file) : file_(file) {}
    bool next(std::string& token);
    int count() const { return count_; }

private:
    std::FILE* file_;
    int count_ = 0;
};

// An optional sign then digits, stopping at the first other character; saturates at the int range.
int read_int(const char* text);
// A decimal real, stored in single precision.
float read_real(const char* text);
// Leading digits within the key's characters first to last (counted from 1); none gives 0.
int digits_in(const char* key, int first, int last);
// The integer read from the key's character at position on (counted from 1); past the end gives 0.
int int_from(const char* key, int position);

// A line of either section split at ";": field 0 names a module, fields 1 to count - 1 follow.
struct PatchLine {
    GENERATOR& patch;
    const ZSTR_PARSER& fields;
    int count;
    int line;
    const char* name;
};

// One field split at "=", with the key "" and the value null when absent.
struct Pair {
    const char* field;
    const char* key;
    const char* value;
    int line;
};

// Hands fields 1 to count - 1 to f in order; stops at an empty one and returns its number, else 0.
template <class F>
int for_each_pair(const PatchLine& l, F f)
{
    for (int i = 1; i < l.count; i++) {
        const Champ field = l.fields.get_champ(i);
        if (!field)
            return i;
        const ZSTR_PARSER pair(field.get(), '=');
        const Champ key = pair.get_champ(0);
        const Champ value = pair.get_champ(1);
        f(Pair{field.get(), key ? key.get() : "", value.get(), l.line});
    }
    return 0;
}

// A kind recognised by a word in a line's name, and what a line of that kind does.
struct KindRow {
    const char* word;
    bool one_of_group; // of the rows so marked, only the first matching one runs
    void (*run)(const PatchLine& line);
};

// Splits one token and runs every kind row whose word is in its name, in table order.
void read_patch_line(GENERATOR& patch, const std::string& token, int line, const KindRow* rows, size_t count);

template <size_t N>
void read_patch_line(GENERATOR& patch, const std::string& token, int line, const KindRow (&rows)[N])
{
    read_patch_line(patch, token, line, rows, N);
}
