// The render plan's kernel of the envelope amplifier: engine/vca.cpp's envelope over a block.
#include "engine/vca.h"

namespace {

class VCA_STAGE : public BLOCK_STAGE {
public:
    VCA_STAGE(VCA& vca, const BLOCK_READS& reads, float* out)
        : vca(vca), input(reads.frames(vca.INPUT::source)), gate(reads.frames(vca.INPUT_GATE::source)), out(out)
    {
    }

    void run(int count) override
    {
        if (input && gate)
            vca.envelope(input, gate, out, count);
        else
            // With no input the output holds; with no gate it is 1, every frame.
            for (int t = 0; t < count; t++) {
                vca.evolue();
                out[t] = vca.value;
            }
    }

private:
    VCA& vca;
    const float* input;
    const int* gate;
    float* out;
};

} // namespace

std::unique_ptr<BLOCK_STAGE> VCA::block_stage(const BLOCK_READS& reads, float* out)
{
    return std::make_unique<VCA_STAGE>(*this, reads, out);
}
