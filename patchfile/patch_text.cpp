/*
 * Turns the text of a patch into tokens, numbers and calls on kind handlers. A caller pulls tokens
 * from TokenReader and passes each one, with its line number, to read_patch_line, which splits it
 * at semicolons and runs the table rows whose word occurs in the name. A line that cannot be used
 * is reported through line_message and skipped, so reading goes on with the next token.
 */
#include "patchfile/patch_text.h"

#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "patchfile/patch_messages.h"

bool TokenReader::next(std::string& token)
{
    token.clear();
    int c;
    while ((c = std::getc(file_)) != EOF && std::isspace(c))
        line_ += c == '\n';
    if (c == EOF)
        return false;
    token_line_ = line_;
    while (c != EOF && !std::isspace(c)) {
        token.push_back(static_cast<char>(c));
        c = std::getc(file_);
    }
    // The character that ended the token is already consumed, so a line end must be counted here:
    // the next call never sees it.
    line_ += c == '\n';
    return true;
}

void line_message(const Where& at, const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    patch_message("%s:%d: %s", at.file, at.line, text);
}

int read_int(const char* text)
{
    const long v = std::strtol(text, nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

float read_real(const char* text) { return static_cast<float>(std::strtod(text, nullptr)); }

bool starts_with_number(const char* text)
{
    char* end = nullptr;
    std::strtod(text, &end);
    return end != text;
}

int digits_in(const char* key, int first, int last)
{
    const int length = static_cast<int>(std::strlen(key));
    int v = 0;
    // With key "AB12C", first 3 and last 5, the loop takes '1' and '2', stops at 'C' and gives 12.
    for (int i = first - 1; i < last && i < length && std::isdigit(static_cast<unsigned char>(key[i])); i++)
        v = v * 10 + (key[i] - '0');
    return v;
}

int int_from(const char* key, int position)
{
    if (static_cast<int>(std::strlen(key)) < position)
        return 0;
    return read_int(key + position - 1);
}

void read_patch_line(GENERATOR& patch, const std::string& token, const Where& at, const KindRow* rows, size_t count,
                     Unknown unknown)
{
    const ZSTR_PARSER fields(token.c_str(), ';');
    const int separators = fields.get_nbr_champs();
    // "NAME;KEY=VALUE;" holds two separators; without the closing semicolon it holds one and is
    // refused.
    if (separators < 2) {
        line_message(at, "[%.200s] is not a line of the form NAME;KEY=VALUE; (a comment is one word after #), "
                         "ignored", token.c_str());
        return;
    }
    const Champ name = fields.get_champ(0);
    if (!name) {
        line_message(at, "a line without a module name is ignored");
        return;
    }
    const PatchLine patch_line{patch, fields, separators, at, name.get()};
    bool group_done = false, known = false;
    for (const KindRow* row = rows; row != rows + count; row++) {
        // A group row that ran shuts out the later group rows only; unmarked rows still run, so
        // one line can reach several handlers.
        if ((row->one_of_group && group_done) || !std::strstr(name.get(), row->word))
            continue;
        group_done = group_done || row->one_of_group;
        known = true;
        row->run(patch_line);
    }
    if (known || unknown == Unknown::Pass)
        return;
    std::string words;
    for (const KindRow* row = rows; row != rows + count; row++)
        words += std::string(words.empty() ? "" : ", ") + row->word;
    line_message(at, "[%.200s] names no kind of module (a name holds one of %s), ignored", name.get(), words.c_str());
}
