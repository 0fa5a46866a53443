// The render plan's kernels of the probes, variables and operations: the steps of
// engine/mixer_values.cpp over a block, the fields they edit read once.
#include <algorithm>

#include "engine/mixer_values.h"
#include "engine/shared_field.h"

namespace {

class PROBE_STAGE : public BLOCK_STAGE {
public:
    PROBE_STAGE(VALEUR& probe, const float* input, float* out) : probe(probe), input(input), out(out) {}

    void run(int count) override
    {
        // Frame by frame: the input may be the probe's own frame before.
        for (int t = 0; t < count; t++)
            out[t] = input ? input[t] : 0.0f;
        // The editor's panel shows the last frame.
        if (count > 0)
            store_shared(probe.shown, out[count - 1]);
    }

private:
    VALEUR& probe;
    const float* input;
    float* out;
};

class VARIABLE_STAGE : public BLOCK_STAGE {
public:
    VARIABLE_STAGE(VARIABLE& variable, const float* input, const float* assign, float* out)
        : variable(variable), input(input), assign(assign), out(out)
    {
    }

    void run(int count) override
    {
        float held = load_shared(variable.held);
        if (input && assign) {
            for (int t = 0; t < count; t++) {
                if (assign[t] == 1.0f)
                    held = input[t];
                out[t] = held;
            }
            store_shared(variable.held, held);
        } else {
            std::fill_n(out, count, held);
        }
    }

private:
    VARIABLE& variable;
    const float* input;
    const float* assign;
    float* out;
};

class OPERATION_STAGE : public BLOCK_STAGE {
public:
    OPERATION_STAGE(BASIC_OPERATION& operation, const BLOCK_READS& reads, float* out)
        : operation(operation), a(reads.frames(source_of(operation.in2))), b(reads.frames(source_of(operation.in1))),
          c(reads.frames(source_of(operation.in_if))), out(out)
    {
    }

    void run(int count) override
    {
        if (!a || !b) {
            std::fill_n(out, count, 0.0f);
            return;
        }
        const int type = load_shared(operation.type);
        // out[-1] is the frame before the block's first: rows past the table keep it.
        for (int t = 0; t < count; t++)
            out[t] = BASIC_OPERATION::operate(type, a[t], b[t], c ? c[t] : 0.0f, out[t - 1]);
    }

private:
    BASIC_OPERATION& operation;
    const float* a;
    const float* b;
    const float* c;
    float* out;
};

} // namespace

std::unique_ptr<BLOCK_STAGE> VALEUR::block_stage(const BLOCK_READS& reads, float* out)
{
    return std::make_unique<PROBE_STAGE>(*this, reads.frames(INPUT::source), out);
}

std::unique_ptr<BLOCK_STAGE> VARIABLE::block_stage(const BLOCK_READS& reads, float* out)
{
    return std::make_unique<VARIABLE_STAGE>(*this, reads.frames(INPUT::source), reads.frames(source_of(assign)), out);
}

std::unique_ptr<BLOCK_STAGE> BASIC_OPERATION::block_stage(const BLOCK_READS& reads, float* out)
{
    return std::make_unique<OPERATION_STAGE>(*this, reads, out);
}
