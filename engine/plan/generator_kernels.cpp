// The render plan's kernel of a sub-patch with no sound input: it reads nothing of its parent,
// so its own plan renders it a block at a time.
#include "engine/generator.h"
#include "engine/plan/render_plan.h"

namespace {

class SUB_PATCH_STAGE : public BLOCK_STAGE {
public:
    SUB_PATCH_STAGE(GENERATOR& patch, float* out) : plan(patch), out(out) {}

    void run(int count) override { plan.render(out, count); }

private:
    RENDER_PLAN plan;
    float* out;
};

} // namespace

std::unique_ptr<BLOCK_STAGE> GENERATOR::block_stage(float* out)
{
    return std::make_unique<SUB_PATCH_STAGE>(*this, out);
}
