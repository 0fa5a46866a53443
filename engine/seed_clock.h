// Synthesis engine: the clock a sequencer reads as it is made, to reseed the generator the noises share.
#pragma once

// Milliseconds: the program's running time for a player, the render's own for an offline render,
// so that a render of the same patch gives the same file every time.
class SEED_CLOCK {
public:
    virtual ~SEED_CLOCK() = default;
    virtual unsigned milliseconds() const = 0;
};

// Milliseconds since the program started.
const SEED_CLOCK& wall_clock();

// Milliseconds of sound rendered so far, counted from `offset`: the patch loaded first reads the offset.
class RENDER_CLOCK : public SEED_CLOCK {
public:
    explicit RENDER_CLOCK(unsigned offset) : offset_(offset) {}
    unsigned milliseconds() const override;
    void advance(long long frames) { frames_ += frames; }

private:
    unsigned offset_;
    long long frames_ = 0;
};
