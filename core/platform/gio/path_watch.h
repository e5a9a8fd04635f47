#pragma once
#include <memory>
#include <string>
#include <vector>

#include "base/event_sink.h"

namespace orvane {

// Watches paths and tells the page which one changed, as the event named by its Kind with the
// payload {"path"[, "path_base64"]}. The monitors live on a thread of their own with its own
// main context: adding a watch and taking the system's notices never wait on, or hold up, the
// window's main loop. A burst of changes to one path is told once, settle_ms after its first
// change, and a path told is not told again sooner than min_gap_ms after.
class PathWatch {
public:
    struct Kind {
        const char* event;
        bool files;         // each path is watched as a file (it may come and go), else as a folder
        bool listing_only;  // only entries that come, go or are renamed count, not content writes
        unsigned settle_ms;
        unsigned min_gap_ms;
    };
    // A tree of names shows nothing new when a file's content changes (a log being written), and
    // listing a busy folder again and again would cost the page for nothing.
    static constexpr Kind kFolders{"files:changed", false, true, 100, 0};
    // An open viewer reloads its file; a file written many times a second (a growing log) is
    // reloaded at most twice a second.
    static constexpr Kind kFiles{"file:changed", true, false, 200, 500};
    // Anything in a project's folders or its repository's own folder may change its git status.
    static constexpr Kind kGitFolders{"git:changed", false, false, 100, 0};

    explicit PathWatch(Kind kind);
    ~PathWatch();
    PathWatch(const PathWatch&) = delete;
    PathWatch& operator=(const PathWatch&) = delete;

    // Watches exactly these paths (as bytes) from now on; paths no longer named are let go.
    // Returns at once: the monitors are made on the watch thread. A path that cannot be watched
    // is logged and skipped. Events go to `events`, which must outlive this object.
    void watch_only(std::vector<std::string> paths, EventSink& events);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvane
