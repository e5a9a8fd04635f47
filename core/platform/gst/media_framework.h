#pragma once
#include <string>

namespace orvane {

// Starts the media framework in this process, once. Its first start on a machine (or after its
// plugins changed) scans every plugin into a cache on disk, which takes seconds; the web view's
// player then reads that cache instead of scanning on the page's thread when a video first
// opens. Blocks while it scans, so never on the GTK main thread. Empty when it started, else why
// it could not.
std::string prepare_media_framework();

}  // namespace orvane
