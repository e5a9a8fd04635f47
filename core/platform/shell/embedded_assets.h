#pragma once
#include <span>
#include <string_view>

namespace orvane {

// One file of the built page, compiled into the executable.
struct EmbeddedAsset {
    const char* path;  // "/index.html", "/assets/index-abc.js", ...
    const unsigned char* begin;
    const unsigned char* end;
};

std::span<const EmbeddedAsset> embedded_assets();

}  // namespace orvane
