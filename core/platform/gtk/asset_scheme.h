#pragma once
#include <webkit2/webkit2.h>

namespace orvane {

// The page's own scheme: "orvane://app/<path>" answers only from the files embedded in the
// executable; anything else is a 404.
inline constexpr const char* kAssetScheme = "orvane";

void register_asset_scheme(WebKitWebContext* context);

}  // namespace orvane
