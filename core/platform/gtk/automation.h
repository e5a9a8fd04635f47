#pragma once
#include <webkit2/webkit2.h>

namespace orvane {

// Lets WebKit's WebDriver server drive the app (switched on by ORVANE_AUTOMATION=1 in the
// environment the driver passes on): a driver session gets the main view, `*view` once built.
void allow_automation(WebKitWebContext* context, WebKitWebView* const* view);

}  // namespace orvane
