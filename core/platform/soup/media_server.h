#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace orvane {

class MediaTokens;

// Serves the files that viewer windows play over HTTP on 127.0.0.1, with range requests, so
// that the webview's media player reads a file of any size in the pieces it asks for. Only
// paths with a live token in `tokens` are served, each at origin()/<token>: regular files,
// read-only, GET and HEAD; everything else is 404, a range past the end 416, and a request whose
// Host is not this origin's (a page reached by a rebound DNS name) 404. The server runs on a
// thread of its own with its own main context, which also does the reads, a piece at a time.
class MediaServer {
public:
    // Read and written per piece: what one range response holds in memory at a time.
    static constexpr size_t kPieceBytes = 256 * 1024;

    // The pace of one response to a player (a video or audio file; an image goes at full speed):
    // its first kBurstBytes at once, the rest at kBytesPerSecond, far above what any video plays
    // at. A player whose response floods the loopback at full speed has its next request (the
    // seek to an index at the end of the file) held up behind that flood for seconds; it also
    // buffers hundreds of MB it may never show.
    static constexpr uint64_t kBurstBytes = 4ull * 1024 * 1024;
    static constexpr uint64_t kBytesPerSecond = 32ull * 1024 * 1024;
    // How long to wait before sending more, `sent` bytes into a response started `elapsed_us` ago.
    static int64_t pace_wait_us(uint64_t sent, int64_t elapsed_us);

    // `tokens` must outlive the server. A server that could not start serves nothing; start_error()
    // says why.
    explicit MediaServer(const MediaTokens& tokens);
    ~MediaServer();
    MediaServer(const MediaServer&) = delete;
    MediaServer& operator=(const MediaServer&) = delete;

    // "http://127.0.0.1:PORT", or empty when the server did not start.
    const std::string& origin() const;
    const std::string& start_error() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvane
