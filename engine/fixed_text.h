// Synthesis engine: names and paths kept in fixed character arrays.
#pragma once

#include <cstddef>
#include <cstring>

// Copies text into a fixed field, cut to its size; a null text gives an empty field, and the text may
// lie inside the field itself (a patch reloaded by its own path).
template <std::size_t N>
void copy_name(char (&field)[N], const char* text)
{
    const std::size_t length = text ? strnlen(text, N - 1) : 0;
    if (length)
        std::memmove(field, text, length);
    field[length] = '\0';
}
