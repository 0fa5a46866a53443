// Synthesis engine: an object the sound thread reads while another thread may replace it whole.
#pragma once

#include <atomic>
#include <thread>

// The sound thread holds the object for a step or a block; a replaced object is freed once
// the sound thread has let go of it, so it never sees one half-written or freed.
template <class T>
class SWAPPED {
public:
    explicit SWAPPED(T* first) : current(first) {}
    ~SWAPPED() { delete current.load(); }
    SWAPPED(const SWAPPED&) = delete;
    SWAPPED& operator=(const SWAPPED&) = delete;

    // On the sound thread: the flag goes up before the pointer is read (a full fence).
    T& hold()
    {
        reading.store(true);
        return *current.load();
    }
    void let_go() { reading.store(false, std::memory_order_release); }

    // Never on the sound thread: it may wait for the sound thread to let go, and frees.
    void replace(T* next)
    {
        T* old = current.exchange(next);
        while (reading.load())
            std::this_thread::yield();
        delete old;
    }

    // The object now; from the replacing thread, or any thread while nothing plays.
    T& peek() const { return *current.load(); }

private:
    std::atomic<T*> current;
    std::atomic<bool> reading{false};
};
