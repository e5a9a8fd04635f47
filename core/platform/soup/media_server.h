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
