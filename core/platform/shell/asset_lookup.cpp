/*
 * Resolves request paths against the table of embedded files by exact comparison, and supplies the
 * content type and media policy that go with the page.
 */
#include "platform/shell/asset_lookup.h"

#include <array>
#include <utility>

namespace orvane {

const EmbeddedAsset* find_asset(std::string_view request_path) {
    // Table paths start with a slash, so both forms of the root are rewritten to the entry page's
    // stored name before the search.
    if (request_path.empty() || request_path == "/") request_path = "/index.html";
    for (const EmbeddedAsset& asset : embedded_assets()) {
        // The loop variable must stay a reference: the returned pointer refers to the table entry
        // itself.
        if (request_path == asset.path) return &asset;
    }
    return nullptr;
}

const char* mime_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, const char*>, 14> kTypes = {{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".ttf", "font/ttf"},
        {".wasm", "application/wasm"},
        {".map", "application/json"},
        {".txt", "text/plain; charset=utf-8"},
    }};
    for (const auto& [ext, type] : kTypes) {
        // The comparison is case-sensitive: "/a.PNG" falls through to the generic binary type.
        if (path.size() >= ext.size() && path.substr(path.size() - ext.size()) == ext) return type;
    }
    return "application/octet-stream";
}

std::string content_security_policy(std::string_view media_origin) {
    if (media_origin.empty()) return "media-src 'none'";
    return "media-src " + std::string(media_origin);
}

}  // namespace orvane
