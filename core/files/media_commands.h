#pragma once
#include <string>

#include "base/reply.h"
#include "files/media_tokens.h"

namespace orvane {

// A URL on the media server at `origin` that serves the regular file at `path` to one viewer
// window, as {url, token}; the window gives the token back through close_media_url when it
// closes. Anything but a regular file (a folder, a FIFO, a device) is refused here, and again by
// the server on every request, since the path may change after this check.
Reply open_media_url(MediaTokens& tokens, const std::string& origin, const std::string& path);
// Stops serving the token's file. Dropping a token twice, or one never given, is no error: a
// window that closes twice loses nothing.
Reply close_media_url(MediaTokens& tokens, const std::string& token);

}  // namespace orvane
