/*
 * Turns an output number into the one shared SoundOutput behind it, with a silent output of its
 * own that discards what it is given.
 */
#include "host/fsound.h"
#include "host/sound_output.h"

namespace {

class NullSink : public SoundSink {
public:
    bool write(const std::int16_t*, int) override { return true; }
    bool needs_clock() const override { return true; }
};

class NoSoundOutput : public SoundOutput {
public:
    std::vector<std::string> drivers() override { return {"NoSound"}; }
    // Takes any driver number and rate, and leaves *error untouched since it reports no failure.
    std::unique_ptr<SoundSink> open(int, int, int*) override { return std::make_unique<NullSink>(); }
};

} // namespace

SoundOutput* find_sound_output(int number)
{
    static NoSoundOutput no_sound;
    switch (number) {
    case kOutputNoSound: return &no_sound;
    case kOutputOss: return &oss_output();
    case kOutputEsd: return &pulse_output();
    case kOutputAlsa: return &alsa_output();
    case kOutputJack: return &jack_output();
    default: return nullptr;
    }
}
