#pragma once
#include <string>
#include <string_view>

#include "platform/shell/embedded_assets.h"

namespace orvane {

// The embedded file for a request path ("/" means the entry page), or nullptr.
// Only exact names of embedded files match: no directory walking, no decoding tricks.
const EmbeddedAsset* find_asset(std::string_view request_path);

// Content type by file extension, for what the page bundle holds.
const char* mime_type_for(std::string_view path);

// The page's Content-Security-Policy: media only from the media server's origin (none when it
// did not start). Nothing else is restricted: the page loads only its embedded files anyway.
std::string content_security_policy(std::string_view media_origin);

}  // namespace orvane
