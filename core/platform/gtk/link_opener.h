#pragma once
#include <webkit2/webkit2.h>

#include <string>

namespace orvane {

// Places the click-interception script in the top frame of every page of `manager`; frames
// (a PDF) are kept in hand by the navigation rules.
void install_link_opener(WebKitUserContentManager* manager);

// Hands an http, https, mailto or tel URL to the desktop's default handler.
// Returns an empty string on success, else the reason.
std::string open_link(const std::string& url);

}  // namespace orvane
