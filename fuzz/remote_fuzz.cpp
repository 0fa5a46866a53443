// libFuzzer target: any bytes as what a remote controller sends, cut at each 0xFF byte into
// segments that arrive as separate receives, then the end of the connection.
// libFuzzer options: -max_len=4096
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_input.h"
#include "remote/remote_control.h"

namespace {

constexpr std::uint8_t kCut = 0xFF;
// Segments queued at once on the socket pair; later cuts are ignored.
constexpr int kMostSegments = 64;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Records keep their bounds, so every segment is one receive.
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        std::abort();
    std::size_t start = 0;
    for (int segments = 1; start < size; segments++) {
        const void* cut = segments < kMostSegments ? std::memchr(data + start, kCut, size - start) : nullptr;
        const std::size_t end = cut ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(cut) - data) : size;
        if (end > start && send(ends[0], data + start, end - start, 0) < 0)
            std::abort();
        start = end + 1;
    }
    shutdown(ends[0], SHUT_WR);
    // Nobody reads the replies: once their buffer is full, sends fail instead of waiting.
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    REMOTE_CLIENT client(ends[1]);
    traite_client_ordres(&client);
    close(ends[0]);
    return 0;
}
