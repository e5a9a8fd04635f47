/*
 * Starts a child process with both output streams piped, gathers them whole in memory and fills a
 * ProgramRun. A failed start returns early with the reason; a failure while reading keeps
 * `started` true and sets `failure` as well.
 */
#include "platform/gio/run_program.h"

#include <gio/gio.h>

namespace orvane {
namespace {

// Takes over the caller's reference; null gives an empty string.
std::string take_bytes(GBytes* bytes) {
    if (bytes == nullptr) return {};
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string text(data == nullptr ? "" : data, data == nullptr ? 0 : size);  // may hold NUL bytes (-z listings)
    g_bytes_unref(bytes);
    return text;
}

}  // namespace

ProgramRun run_program(const std::vector<std::string>& argv) {
    std::vector<const gchar*> args;
    // The array borrows the strings of `argv` and must end with a null pointer.
    for (const std::string& arg : argv) args.push_back(arg.c_str());
    args.push_back(nullptr);

    GSubprocessLauncher* launcher =
        g_subprocess_launcher_new(static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE));
    // Messages in English whatever the user's language, so that they can be told apart.
    g_subprocess_launcher_setenv(launcher, "LC_ALL", "C", TRUE);
    GError* error = nullptr;
    GSubprocess* process = g_subprocess_launcher_spawnv(launcher, args.data(), &error);
    g_object_unref(launcher);

    ProgramRun run;
    if (process == nullptr) {
        run.not_found = error != nullptr && g_error_matches(error, G_SPAWN_ERROR, G_SPAWN_ERROR_NOENT);
        run.failure = error != nullptr ? error->message : "cannot start " + argv.front();
        if (error != nullptr) g_error_free(error);
        return run;
    }
    run.started = true;
    GBytes* out = nullptr;
    GBytes* err = nullptr;
    // Reads both pipes side by side until the child ends, so a child that fills one of them does
    // not get stuck.
    if (!g_subprocess_communicate(process, nullptr, nullptr, &out, &err, &error)) {
        run.failure = error != nullptr ? error->message : "lost the output of " + argv.front();
        if (error != nullptr) g_error_free(error);
        // The child may still be running here, and its exit can only be asked about once it has
        // ended.
        g_subprocess_force_exit(process);
        g_subprocess_wait(process, nullptr, nullptr);
    }
    run.out = take_bytes(out);
    run.err = take_bytes(err);
    // GLib allows the exit status to be read only after a normal exit; otherwise exit_code keeps
    // its -1.
    if (g_subprocess_get_if_exited(process)) run.exit_code = g_subprocess_get_exit_status(process);
    g_object_unref(process);
    return run;
}

}  // namespace orvane
