/*
 * Toggles a recorded change: one call stores the words in order, the next restores them backwards,
 * and the same list swap serves both directions.
 */
#include "engine/patch_change.h"

void PATCH_CHANGE::install(INPUT*& slot, std::unique_ptr<INPUT> record)
{
    write(slot, record.get());
    words.back().undone_too = false;
    records.push_back(std::move(record));
}

void PATCH_CHANGE::apply()
{
    if (!done) {
        for (const WORD& w : words)
            std::memcpy(w.where, &w.after, w.bytes);
        // The module owns its records from now on; release() frees nothing.
        for (std::unique_ptr<INPUT>& record : records)
            (void)record.release();
    } else {
        // Backwards, so a word written from 1 to 2 to 3 gets 2, then 1 again.
        for (auto w = words.rbegin(); w != words.rend(); ++w)
            if (w->undone_too)
                std::memcpy(w->where, &w->before, w->bytes);
    }
    for (auto& list : lists)
        list->swap();
    done = !done;
}
