// Patch files: tokens, numbers and files as every patch-file pass reads them.
#pragma once

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "engine/fixed_text.h"
#include "patchfile/file_io.h"
#include "patchfile/zstr_parser.h"

class GENERATOR;

// Hands out the white-space-delimited tokens of a file, of any length, with the line each starts on.
class TokenReader {
public:
    explicit TokenReader(std::FILE* file) : file_(file) {}
    bool next(std::string& token);
    // The line of the last token, counted from 1.
    int line() const { return token_line_; }

private:
    std::FILE* file_;
    int line_ = 1;
    int token_line_ = 0;
};

// A place in a patch file, as messages name it: "ZSY/x.zsy:12".
struct Where {
    const char* file;
    int line;
};

// One message about a place in a patch file: "file:line: " then the formatted text.
void line_message(const Where& at, const char* format, ...) __attribute__((format(printf, 2, 3)));

// An optional sign then digits, stopping at the first other character; saturates at the int range.
int read_int(const char* text);
// A decimal real, stored in single precision.
float read_real(const char* text);
// True when the text begins with a number (after an optional sign), as read_real reads it.
bool starts_with_number(const char* text);
// Leading digits within the key's characters first to last (counted from 1); none gives 0.
int digits_in(const char* key, int first, int last);
// The integer read from the key's character at position on (counted from 1); past the end gives 0.
int int_from(const char* key, int position);

// A line of either section split at ";": field 0 names a module, fields 1 to count - 1 follow.
struct PatchLine {
    GENERATOR& patch;
    const ZSTR_PARSER& fields;
    int count;
    Where at;
    const char* name;
};

// One field split at "=", with the key "" and the value null when absent.
struct Pair {
    const char* field;
    const char* key;
    const char* value;
    Where at;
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
        f(Pair{field.get(), key ? key.get() : "", value.get(), l.at});
    }
    return 0;
}

// A kind recognised by a word in a line's name, and what a line of that kind does.
struct KindRow {
    const char* word;
    bool one_of_group; // of the rows so marked, only the first matching one runs
    void (*run)(const PatchLine& line);
};

// What a line whose name holds no kind word of the table means: an unknown module, or nothing to link.
enum class Unknown { Report, Pass };

// Splits one token and runs every kind row whose word is in its name, in table order.
void read_patch_line(GENERATOR& patch, const std::string& token, const Where& at, const KindRow* rows, size_t count,
                     Unknown unknown);

template <size_t N>
void read_patch_line(GENERATOR& patch, const std::string& token, const Where& at, const KindRow (&rows)[N],
                     Unknown unknown)
{
    read_patch_line(patch, token, at, rows, N, unknown);
}
