// Patch files: tokens, numbers and files as every patch-file pass reads them.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Opens only regular files: a device or a pipe could block or never end.
File open_regular(const char* path, const char* mode);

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

// Copies a name into a module's fixed field, cutting it to the field.
template <size_t N>
void copy_name(char (&field)[N], const char* text)
{
    std::snprintf(field, N, "%s", text);
}
