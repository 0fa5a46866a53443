// Synthesis engine: port classes through which modules read one another.
#pragma once

#include <list>

// The render plan steps at most this many frames between two looks at edited fields, so
// edits reach what it caches within 64 frames (1.5 ms).
constexpr int kBlockFrames = 64;

// A sample output: the word every reader of this module points at.
class OUTPUT {
public:
    OUTPUT() = default;
    virtual ~OUTPUT() = default;
    virtual int evolue() { return 1; }

    float value = 0.0f;
};

// A sample input: a plain pointer to the producer's output word, null when unconnected.
class INPUT {
public:
    INPUT() = default;
    explicit INPUT(OUTPUT* producer) : source(producer ? &producer->value : nullptr) {}

    const float* source = nullptr;
};

class OUTPUT_GATE {
public:
    explicit OUTPUT_GATE(int initial) : gate(initial) {}
    virtual ~OUTPUT_GATE() = default;
    virtual int evolue()
    {
        elapsed += 1.0f;
        return 1;
    }
    void TRIG()
    {
        gate = 1;
        elapsed = 0.0f;
    }
    void UNTRIG() { gate = 0; }

    float elapsed = 0.0f;
    int gate = 0;
};

// Not const: the sample player closes its driver's gate through it at the end of a one-shot.
class INPUT_GATE {
public:
    explicit INPUT_GATE(OUTPUT_GATE* driver = nullptr) : source(driver ? &driver->gate : nullptr) {}
    virtual ~INPUT_GATE() = default;
    virtual int evolue() = 0;

    int* source = nullptr;
};

class OUTPUT_SYNC {
public:
    explicit OUTPUT_SYNC(int) {}
    virtual ~OUTPUT_SYNC() = default;
    // One request yields a pulse that lasts exactly one step of the owner.
    virtual int evolue()
    {
        if (pending == 1) {
            pending = 0;
            pulse = 1;
        } else {
            pulse = 0;
        }
        return 1;
    }

    int pending = 0;
    int pulse = 0;
};

class INPUT_SYNC {
public:
    explicit INPUT_SYNC(OUTPUT_SYNC* driver = nullptr) : source(driver ? &driver->pulse : nullptr) {}

    const int* source = nullptr;
};

// A catalogue of input names; evaluation and loading never consult it.
class INPUTS {
public:
    void add_input(const char* name, float* slot)
    {
        values.push_front(slot);
        names.push_front(name);
    }

    std::list<float*> values;
    std::list<const char*> names;
};

// Inputs held by pointer belong to their module: a new binding replaces the old record.
inline void bind_input(INPUT*& slot, OUTPUT* producer)
{
    delete slot;
    slot = new INPUT(producer);
}

inline bool is_connected(const INPUT* input) { return input && input->source; }

// The word a pointer input reads, or null when it is unconnected.
inline const float* source_of(const INPUT* input) { return is_connected(input) ? input->source : nullptr; }
