/*
 * Finds a field by counting separators from the start of the text and returns it as a fresh
 * terminated copy, leaving the text unchanged.
 */
#include "patchfile/zstr_parser.h"

#include <cstring>

int ZSTR_PARSER::get_nbr_champs() const
{
    int count = 0;
    for (const char* c = chaine; *c; c++)
        if (*c == separateur)
            count++;
    return count;
}

Champ ZSTR_PARSER::get_champ(int n) const
{
    if (n < 0)
        return nullptr;
    const char* start = chaine;
    for (int passed = 0; passed < n; passed++) {
        start = std::strchr(start, separateur);
        if (!start)
            return nullptr;
        start++;
    }
    const char* end = std::strchr(start, separateur);
    // The last field may lack a closing separator; it then runs to the end of the text.
    const size_t length = end ? static_cast<size_t>(end - start) : std::strlen(start);
    if (length == 0)
        return nullptr;
    Champ field(new char[length + 1]);
    std::memcpy(field.get(), start, length);
    field[length] = '\0';
    return field;
}
