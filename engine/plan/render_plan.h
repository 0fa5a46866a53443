// Synthesis engine: a patch compiled for playing, the form the callback and the renderer run.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "engine/block.h"

class GENERATOR;
class PATCH_CHANGE;
class SAMPLER;
class VCO;

// The patch's modules computed a block of frames at a time, with the result of stepping
// them one frame at a time in the container's fixed order of kinds. Each module's frames
// of the block are kept side by side; a module that reads only modules it does not feed
// back into is computed by a kernel of its kind for the whole block; modules in a feedback
// loop, modules that close another's gate and modules that draw from the shared random
// sequence are stepped together frame by frame. Built off the audio thread after a patch
// is loaded or relinked; the patch's modules stay its model and hold its state between blocks.
class RENDER_PLAN {
public:
    explicit RENDER_PLAN(GENERATOR& patch);
    ~RENDER_PLAN();
    RENDER_PLAN(const RENDER_PLAN&) = delete;
    RENDER_PLAN& operator=(const RENDER_PLAN&) = delete;

    // Steps the patch `frames` times, in blocks of at most kBlockFrames; out[i] is its
    // output at frame i.
    void render(float* out, int frames);
    // The patch was rewired under the plan: it steps the modules one frame at a time, in order,
    // until a plan of the new wiring replaces it. Audio thread only.
    void step_by_frame() { by_frame = true; }

private:
    // The frame before a block is the one the modules are in: a sub-patch's modules may have
    // been stepped by its parent since this plan's last block.
    void take_frame_before();
    void render_block(float* out, int count);
    // The plan keeps the draws in order only for the oscillators that drew when it was built,
    // and the gates' readers in step only with the players that closed gates then.
    bool plays_as_built() const;
    void step_modules(float* out, int count);
    void end_block(int count);

    GENERATOR& patch;
    // Every module in the kind order, its gate and sync words (or null), and its frames.
    std::vector<OUTPUT*> modules;
    std::vector<int*> gate_fields;
    std::vector<int*> pulse_fields;
    std::vector<float> values;
    std::vector<int> gates;
    std::vector<int> pulses;
    std::vector<std::unique_ptr<BLOCK_STAGE>> stages;
    std::vector<const VCO*> quiet_oscillators;
    std::vector<const SAMPLER*> looping_samplers;
    // The module whose frames the patch plays, or -1.
    int output = -1;
    bool by_frame = false;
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
    // Rewires `patch` without a gap: when it plays, the audio thread applies the change between two
    // blocks and plays on frame by frame until the new wiring's plan, built here, replaces the old one.
    // Not on the audio thread; returns once the change is made and the old plan freed.
    void change(GENERATOR& patch, PATCH_CHANGE& change);
    // Whether a change waits for the audio thread.
    bool changing() const { return pending.load() != nullptr; }
    // The audio thread's side: the current plan (or null), held until leave(). A change handed over
    // is applied here.
    RENDER_PLAN* enter();
    void leave();

    // A thread that calls enter() over and over counts itself in for as long as it does: changes wait for it.
    void add_player() { players++; }
    void remove_player() { players--; }
    class PLAYER {
    public:
        explicit PLAYER(PLAN_SLOT& slot) : slot(slot) { slot.add_player(); }
        ~PLAYER() { slot.remove_player(); }
        PLAYER(const PLAYER&) = delete;
        PLAYER& operator=(const PLAYER&) = delete;

    private:
        PLAN_SLOT& slot;
    };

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
    // A change for the audio thread to apply, lowered once applied.
    std::atomic<PATCH_CHANGE*> pending{nullptr};
    std::atomic<int> players{0};
};

// What the player's callback, zsyrender and the editor's patch play.
extern PLAN_SLOT playing_plan;
