/*
 * Initialises GStreamer under a once flag: callers that arrive meanwhile wait for the first, and
 * later calls return the stored outcome, so a failure is not retried.
 */
#include "platform/gst/media_framework.h"

#include <gst/gst.h>

#include <mutex>

namespace orvane {

std::string prepare_media_framework() {
    static std::once_flag once;
    static std::string failure;
    std::call_once(once, [] {
        GError* error = nullptr;
        if (gst_init_check(nullptr, nullptr, &error) == FALSE) {
            failure = std::string("the media framework could not start: ") + (error ? error->message : "unknown error");
        }
        if (error != nullptr) g_error_free(error);
    });
    return failure;
}

}  // namespace orvane
