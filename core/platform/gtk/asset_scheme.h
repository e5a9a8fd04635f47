#pragma once
#include <webkit2/webkit2.h>

#include <string>

namespace orvane {

// The page's own scheme: "orvane://app/<path>" answers only from the files embedded in the
// executable; anything else is a 404.
inline constexpr const char* kAssetScheme = "orvane";

// Every answer carries the page's content security policy, which allows media from
// `media_origin` only.
void register_asset_scheme(WebKitWebContext* context, const std::string& media_origin);

}  // namespace orvane
