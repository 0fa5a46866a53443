// Synthesis engine: access to module fields that the control thread edits while the audio thread plays.
#pragma once

#include <type_traits>

// C++17 has no std::atomic_ref; these builtins give its relaxed load and store on a plain field.
template <class T>
T load_shared(const T& field)
{
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= 8, "one machine word");
    T value;
    __atomic_load(&field, &value, __ATOMIC_RELAXED);
    return value;
}

template <class T>
void store_shared(T& field, T value)
{
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= 8, "one machine word");
    __atomic_store(&field, &value, __ATOMIC_RELAXED);
}
