#pragma once
#include <string_view>

#include "app/start_folder.h"
#include "base/command_thread.h"
#include "base/event_sink.h"
#include "base/json.h"
#include "base/reply.h"

namespace orvane {

class MediaServer;
class MediaTokens;
class PathWatch;
class SessionState;

// What the window shell hands to commands besides their JSON arguments.
struct CoreServices {
    SessionState& sessions;
    EventSink& events;
    StartFolder* start_folder = nullptr;  // none: started without a folder
    PathWatch* folders = nullptr;         // none: folders are not watched
    PathWatch* files = nullptr;           // none: open files are not watched
    PathWatch* git_folders = nullptr;     // none: git status is not followed
    // Both or neither: none, media is not served.
    MediaTokens* media_tokens = nullptr;
    const MediaServer* media_server = nullptr;
};

// Where a window shell should run the command `name`: the preview reads, directory listings and
// agent record lookups may wait on the disk or on a database another program holds locked; layout
// saves and loads do disk work (a save syncs its file) whose order matters; a close may wait for
// its shell to end. Everything else is quick and keeps its order on the main thread.
CommandThread command_thread(std::string_view name);

// Decodes `args` for the command `name` and runs it. Never throws: every failure,
// including an unknown name or a refused argument, is a failed Reply.
Reply dispatch_command(CoreServices& services, std::string_view name, const Json& args);

}  // namespace orvane
