// Synthesis engine: a rewiring of a patch, prepared off the audio thread and applied whole between two blocks.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "engine/ports.h"

// Port words to store and module lists to exchange. Recording reads the patch as it is now; apply() only
// stores words and swaps vectors, so the audio thread can run it. Applied again, it puts back what it changed.
class PATCH_CHANGE {
public:
    PATCH_CHANGE() = default;
    PATCH_CHANGE(const PATCH_CHANGE&) = delete;
    PATCH_CHANGE& operator=(const PATCH_CHANGE&) = delete;

    // A port or a count to hold `value`.
    template <class T>
    void write(T& word, T value)
    {
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= sizeof(std::uint64_t), "one machine word");
        WORD w{&word, 0, 0, sizeof(T), true};
        std::memcpy(&w.before, &word, sizeof(T));
        // A second write to a word in one change starts from the first one's value.
        for (const WORD& earlier : words)
            if (earlier.where == w.where)
                w.before = earlier.after;
        std::memcpy(&w.after, &value, sizeof(T));
        words.push_back(w);
    }
    // A pointer input gets its record for good: undoing the change only unplugs it.
    void install(INPUT*& slot, std::unique_ptr<INPUT> record);
    // The list becomes `replacement`.
    template <class T>
    void replace(std::vector<T*>& list, std::vector<T*> replacement)
    {
        lists.push_back(std::make_unique<LIST<T>>(list, std::move(replacement)));
    }

    bool empty() const { return words.empty() && lists.empty(); }
    bool applied() const { return done; }
    // Makes the change, or, when it is made, puts back what it changed. Neither allocates nor frees.
    void apply();

private:
    struct WORD {
        void* where;
        std::uint64_t before, after;
        unsigned char bytes;
        bool undone_too;
    };
    struct LIST_SWAP {
        virtual ~LIST_SWAP() = default;
        virtual void swap() = 0;
    };
    template <class T>
    struct LIST : LIST_SWAP {
        LIST(std::vector<T*>& list, std::vector<T*> other) : list(list), other(std::move(other)) {}
        void swap() override { list.swap(other); }
        std::vector<T*>& list;
        std::vector<T*> other;
    };

    std::vector<WORD> words;
    std::vector<std::unique_ptr<LIST_SWAP>> lists;
    // Records not yet handed to their module.
    std::vector<std::unique_ptr<INPUT>> records;
    bool done = false;
};
