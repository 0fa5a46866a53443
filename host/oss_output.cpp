// Audio host: the OSS output, the /dev/dsp devices that exist.
#include <fcntl.h>
#include <glob.h>
#include <linux/soundcard.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "host/fsound.h"
#include "host/sound_output.h"

namespace {

// Eight fragments of 4096 bytes: about three 12288-byte buffers queued.
constexpr int kFragments = (8 << 16) | 12;
constexpr int kChannels = 2;

// Owns the descriptor and closes it when destroyed; it cannot be copied, since a second owner
// would close the same descriptor again.
class OssSink : public SoundSink {
public:
    explicit OssSink(int fd) : fd_(fd) {}
    ~OssSink() override { ::close(fd_); }
    OssSink(const OssSink&) = delete;
    OssSink& operator=(const OssSink&) = delete;

    bool write(const std::int16_t* frames, int frame_count) override
    {
        const char* bytes = reinterpret_cast<const char*>(frames);
        // A frame is 2 channels of 2 bytes, so 3072 frames make 12288 bytes.
        size_t left = static_cast<size_t>(frame_count) * kChannels * sizeof(std::int16_t);
        while (left > 0) {
            const ssize_t done = ::write(fd_, bytes, left);
            // A signal arrived before any byte was taken: the same bytes are offered again.
            if (done < 0 && errno == EINTR)
                continue;
            // Zero counts as failure too, or the loop would spin without progress.
            if (done <= 0)
                return false;
            bytes += done;
            left -= static_cast<size_t>(done);
        }
        return true;
    }

private:
    int fd_;
};

// The device may answer with other values than those asked for: they must match exactly.
bool set_format(int fd, int rate)
{
    // The high half of kFragments is the count, 8, and the low half a power of two, 2^12 = 4096.
    // It is asked for before the format, as OSS expects, and each ioctl may overwrite its
    // argument, hence the local copies.
    int fragments = kFragments;
    ioctl(fd, SNDCTL_DSP_SETFRAGMENT, &fragments); // a hint the driver may refuse
    int format = AFMT_S16_NE;
    int channels = kChannels;
    int speed = rate;
    return ioctl(fd, SNDCTL_DSP_SETFMT, &format) >= 0 && format == AFMT_S16_NE &&
           ioctl(fd, SNDCTL_DSP_CHANNELS, &channels) >= 0 && channels == kChannels &&
           ioctl(fd, SNDCTL_DSP_SPEED, &speed) >= 0 && speed == rate;
}

class OssOutput : public SoundOutput {
public:
    std::vector<std::string> drivers() override
    {
        std::vector<std::string> names;
        glob_t found;
        if (glob("/dev/dsp*", 0, nullptr, &found) == 0)
            names.assign(found.gl_pathv, found.gl_pathv + found.gl_pathc);
        // Frees the path strings, so names has copied them first.
        globfree(&found);
        return names;
    }

    std::unique_ptr<SoundSink> open(int driver, int rate, int* error) override
    {
        // The driver number is an index into glob's sorted paths, listed afresh at each open.
        const std::vector<std::string> names = drivers();
        const int fd = driver >= 0 && driver < static_cast<int>(names.size())
                           ? ::open(names[driver].c_str(), O_WRONLY | O_CLOEXEC)
                           : -1;
        if (fd < 0) {
            *error = kSoundInit;
            return nullptr;
        }
        if (!set_format(fd, rate)) {
            ::close(fd);
            *error = kSoundOutputFormat;
            return nullptr;
        }
        return std::make_unique<OssSink>(fd);
    }
};

} // namespace

SoundOutput& oss_output()
{
    static OssOutput output;
    return output;
}
