#include "patchfile/file_io.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

File open_regular(const char* path, const char* mode)
{
    // Without O_NONBLOCK the open itself waits for a pipe's writer; the check is on what was opened.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(fd);
        return nullptr;
    }
    File file(fdopen(fd, mode));
    if (!file)
        close(fd);
    return file;
}

long file_size(std::FILE* file)
{
    struct stat info;
    return fstat(fileno(file), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

namespace {

// A name beside path that no other writer of this process or another uses at the same time.
std::string temporary_name(const char* path)
{
    static std::atomic<unsigned> counter{0};
    return std::string(path) + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(counter++);
}

} // namespace

bool replace_file(const char* path, const std::function<bool(std::FILE*)>& write)
{
    const std::string temporary = temporary_name(path);
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    // The new version keeps the permissions of the one it replaces.
    struct stat old;
    if (stat(path, &old) == 0)
        fchmod(fd, old.st_mode & 07777);
    std::FILE* file = fdopen(fd, "wb");
    if (!file) {
        close(fd);
        unlink(temporary.c_str());
        return false;
    }
    bool ok = write(file);
    ok = std::fflush(file) == 0 && !std::ferror(file) && ok;
    ok = fsync(fd) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    if (!ok || rename(temporary.c_str(), path) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}
