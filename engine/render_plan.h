// Synthesis engine: a patch compiled for playing, the form the callback and the renderer run.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "engine/mixer_values.h"
#include "engine/pcf.h"
#include "engine/vco.h"

class GENERATOR;

// The patch's modules stepped kind by kind in the container's fixed order, one frame at a
// time, with no virtual call and with each kind's inputs resolved at build time. Built off
// the audio thread after a patch is loaded or relinked; the patch's modules stay its model.
class RENDER_PLAN {
public:
    explicit RENDER_PLAN(GENERATOR& patch);
    RENDER_PLAN(const RENDER_PLAN&) = delete;
    RENDER_PLAN& operator=(const RENDER_PLAN&) = delete;

    // Steps the patch `frames` times, looking at edits every kBlockFrames; out[i] is its
    // output at frame i.
    void render(float* out, int frames);

private:
    // At a block boundary: the edits since the last block, and what can be computed ahead.
    void begin_block(int frames);
    void step_frame();

    GENERATOR& patch;
    VCO_BANK vcos;
    MIXER_BANK mixers;
    PCF_BANK filters;
    std::vector<std::unique_ptr<RENDER_PLAN>> subpatches;
};

// The plan the audio thread plays, replaced whole by one pointer swap.
class PLAN_SLOT {
public:
    PLAN_SLOT() = default;
    ~PLAN_SLOT();
    PLAN_SLOT(const PLAN_SLOT&) = delete;
    PLAN_SLOT& operator=(const PLAN_SLOT&) = delete;

    // Builds the patch's plan and swaps it in; null plays nothing. Call it after a load or
    // reload and after any edit that rebinds ports. Never on the audio thread: it allocates,
    // and waits until the audio thread has let go of the previous plan to free it.
    void publish(GENERATOR* patch);
    // The audio thread's side: the current plan (or null), held until leave().
    RENDER_PLAN* enter();
    void leave();

    // Silences the plan while `patch`, when it is the played patch or one of its sub-patches,
    // is rebuilt, and plays the played patch's new plan afterwards. Not on the audio thread.
    class PAUSE {
    public:
        PAUSE(PLAN_SLOT& slot, const GENERATOR& patch);
        ~PAUSE();
        PAUSE(const PAUSE&) = delete;
        PAUSE& operator=(const PAUSE&) = delete;

    private:
        PLAN_SLOT& slot;
        GENERATOR* resumed;
    };

private:
    bool plays(const GENERATOR& patch) const;

    std::atomic<RENDER_PLAN*> plan{nullptr};
    // The patch the plan was built from; touched only by the threads that publish.
    GENERATOR* played = nullptr;
    // Raised by the audio thread before it loads the plan and lowered when it is done.
    std::atomic<bool> in_use{false};
};

// What the player's callback, zsyrender and the editor's patch play.
extern PLAN_SLOT playing_plan;
