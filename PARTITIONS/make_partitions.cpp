// Writes the partition files that the project's patches name, from the repository root:
//   build/bin/make_partitions
#include <cstdio>
#include <initializer_list>

#include "engine/sequencer.h"

namespace {

constexpr int kRest = -1;

// Pattern 0 plays the MIDI notes in order, one per step; a rest is a silent step.
void write_partition(const char* path, float steps_per_second, std::initializer_list<int> midi_notes,
                     float length = 1.0f)
{
    SEQUENCER s;
    PARTITION& p = s.partition;
    p.divider[0] = steps_per_second;
    p.nbr_step[0] = static_cast<int>(midi_notes.size());
    int step = 0;
    for (int midi : midi_notes) {
        // The note table starts at MIDI note 11; a rest keeps a playable note but a volume other than 1.
        const int k = midi == kRest ? 46 : midi - 11;
        p.octave[0][step] = k / 12;
        p.note[0][step] = k % 12;
        p.volume[0][step] = midi == kRest ? 0.0f : 1.0f;
        p.length[0][step] = length;
        step++;
    }
    if (!s.save_partition(path))
        std::fprintf(stderr, "make_partitions: cannot write %s\n", path);
}

} // namespace

int main()
{
    const int R = kRest;
    // ZZZ: A minor, Am G F E, eight steps a second.
    // One chord a second: the bass and lead change chords on a step, the pad one step later.
    write_partition("PARTITIONS/ZZZ_bass.PAR", 8.0f,
                    {45, 45, 57, 45, 45, 57, 45, 52, 43, 43, 55, 43, 43, 55, 43, 50,
                     41, 41, 53, 41, 41, 53, 41, 48, 40, 40, 52, 40, 40, 52, 44, 47}, 0.5f);
    write_partition("PARTITIONS/ZZZ_lead.PAR", 8.0f,
                    {69, 72, 76, 72, 81, R, 76, 72, 67, 71, 74, 71, 79, R, 74, 71,
                     65, 69, 72, 69, 77, R, 72, 69, 64, 68, 71, 68, 76, R, 71, 68});
    // Steps of a second at most: a longer step would stretch the period by its length.
    write_partition("PARTITIONS/ZZZ_pad.PAR", 1.0f, {55, 53, 52, 57});
    write_partition("PARTITIONS/ZZZ_hat.PAR", 8.0f, {R, 60, R, 60, R, 60, R, 60});
    // The small examples: a C major scale, and a drum figure for the sampler.
    write_partition("PARTITIONS/scale.PAR", 4.0f, {60, 62, 64, 65, 67, 69, 71, 72});
    write_partition("PARTITIONS/drums.PAR", 4.0f, {69, 69, R, 69, 69, R, 81, 69});
    return 0;
}
