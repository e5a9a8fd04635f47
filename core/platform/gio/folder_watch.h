#pragma once
#include <memory>
#include <string>
#include <vector>

#include "base/event_sink.h"

namespace orvane {

// Watches folders for entries that come, go or are renamed, and tells the page which folder
// changed, so that it lists that folder again. The monitors live on a thread of their own with
// its own main context: adding a watch and taking the system's notices never wait on, or hold
// up, the window's main loop. A burst of changes in one folder (a build, an unpacked archive)
// is told once, kSettleMs after its first change.
class FolderWatch {
public:
    static constexpr const char* kChanged = "files:changed";  // payload {"path"[, "path_base64"]}
    static constexpr unsigned kSettleMs = 100;

    FolderWatch();
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Watches exactly these folders (paths as bytes) from now on; folders no longer named are
    // let go. Returns at once: the monitors are made on the watch thread. A folder that cannot
    // be watched is logged and skipped. Events go to `events`, which must outlive this object.
    void watch_only(std::vector<std::string> folders, EventSink& events);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvane
