// Orvane: the windowed app. Assembles the core on the window shell and runs it.
#include <cstdio>
#include <cstdlib>

#include "app/command_table.h"
#include "app/start_request.h"
#include "files/media_tokens.h"
#include "platform/gio/path_watch.h"
#include "platform/soup/media_server.h"
#include "platform/posix/descriptor_limit.h"
#include "platform/gtk/window_shell.h"
#include "sessions/session_commands.h"
#include "sessions/session_state.h"

int main(int argc, char** argv) {
    // Read before the display is opened: --help and --version work without one.
    const orvane::StartRequest start =
        orvane::read_start_request(argc, argv, "orvane", "Orvane: a canvas of terminals for coding agents.");
    if (start.exit_code) return *start.exit_code;
    orvane::StartFolder start_folder(start.start_folder);
    // Each terminal holds a few descriptors; if this is refused, only fewer terminals fit.
    if (auto refused = orvane::raise_descriptor_limit()) {
        std::fprintf(stderr, "could not raise the open-file limit: %s\n", refused->c_str());
    }
    orvane::WindowShell shell;
    shell.register_link_opener();
    shell.set_startup_hook([&shell] { return shell.register_global_shortcuts(); });
    orvane::SessionState sessions;  // lives for the whole process; not drained at exit
    orvane::PathWatch folders(orvane::PathWatch::kFolders);
    orvane::PathWatch files(orvane::PathWatch::kFiles);
    orvane::PathWatch git_folders(orvane::PathWatch::kGitFolders);
    orvane::MediaTokens media_tokens;
    orvane::MediaServer media_server(media_tokens);
    // The page may play media from the media server and from nowhere else.
    shell.set_media_origin(media_server.origin());
    shell.set_command_handler(
        [&sessions, &start_folder, &folders, &files, &git_folders, &media_tokens, &media_server](
            const std::string& name, const orvane::Json& args, orvane::EventSink& events) {
            orvane::CoreServices services{sessions, events,       &start_folder, &folders,
                                          &files,   &git_folders, &media_tokens, &media_server};
            return orvane::dispatch_command(services, name, args);
        },
        orvane::command_thread);
    // The shells and media a lost page started have no window any more; the reloaded page starts
    // afresh.
    shell.set_page_lost_hook([&sessions, &media_tokens] {
        orvane::close_all_sessions(sessions);
        media_tokens.revoke_all();
    });
    const std::string error = shell.run();
    if (!error.empty()) {
        std::fprintf(stderr, "error while running application: %s\n", error.c_str());
        std::fflush(stdout);
        std::_Exit(1);
    }
    // Open sessions are left as they are: output threads may still be running.
    std::fflush(stdout);
    std::_Exit(0);
}
