// libFuzzer target: any bytes as what a remote controller sends, cut at each 0xFF byte into
// segments that arrive as separate receives, then the end of the connection. The replies do not
// depend on the cutting where no line ends: each segment's first byte (but a line feed) sent as a
// receive of its own gives the same replies.
// libFuzzer options: -max_len=4096
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "remote/remote_control.h"

namespace {

constexpr std::uint8_t kCut = 0xFF;
// Segments cut from the input; later cuts are ignored.
constexpr int kMostSegments = 64;

std::vector<std::string> segments(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> all;
    std::size_t start = 0;
    while (start < size) {
        const void* cut = all.size() + 1 < kMostSegments ? std::memchr(data + start, kCut, size - start) : nullptr;
        const std::size_t end = cut ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(cut) - data) : size;
        if (end > start)
            all.emplace_back(reinterpret_cast<const char*>(data + start), end - start);
        start = end + 1;
    }
    return all;
}

// The server's replies to the segments, each sent as one receive (records keep their bounds).
std::string replies(const std::vector<std::string>& sent)
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        std::abort();
    // The server answers, and the replies are heard, while the segments are sent.
    std::thread server([end = ends[1]] {
        REMOTE_CLIENT client(end);
        traite_client_ordres(&client); // closes its end, which ends the listener
    });
    std::string heard;
    std::thread listener([&heard, end = ends[0]] {
        char buffer[4096];
        for (;;) {
            const ssize_t n = recv(end, buffer, sizeof buffer, 0);
            if (n > 0)
                heard.append(buffer, static_cast<std::size_t>(n));
            // A server that closes with segments unread resets the connection: its replies still wait.
            else if (n == 0 || (errno != ECONNRESET && errno != EINTR))
                break;
        }
    });
    for (const std::string& segment : sent)
        if (send(ends[0], segment.data(), segment.size(), MSG_NOSIGNAL) < 0)
            break; // the server has closed
    shutdown(ends[0], SHUT_WR);
    server.join();
    listener.join();
    close(ends[0]);
    return heard;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::string> sent = segments(data, size);
    std::vector<std::string> recut;
    for (const std::string& segment : sent) {
        if (segment.size() > 1 && segment[0] != '\n') {
            recut.push_back(segment.substr(0, 1));
            recut.push_back(segment.substr(1));
        } else {
            recut.push_back(segment);
        }
    }
    require(replies(sent) == replies(recut), "the replies do not depend on cuts where no line ends");
    return 0;
}
