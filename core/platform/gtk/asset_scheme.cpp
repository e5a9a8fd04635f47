#include "platform/gtk/asset_scheme.h"

#include <string_view>

#include "platform/shell/asset_lookup.h"

namespace orvane {
namespace {

void finish(WebKitURISchemeRequest* request, const void* data, size_t size, int status, const char* mime) {
    GInputStream* stream = g_memory_input_stream_new_from_data(data, static_cast<gssize>(size), nullptr);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, mime);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

void on_request(WebKitURISchemeRequest* request, gpointer) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    if (const EmbeddedAsset* asset = find_asset(path != nullptr ? path : "")) {
        finish(request, asset->begin, static_cast<size_t>(asset->end - asset->begin), 200,
               mime_type_for(asset->path));
        return;
    }
    static constexpr std::string_view kNotFound = "Not Found";
    finish(request, kNotFound.data(), kNotFound.size(), 404, "text/plain");
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context) {
    webkit_web_context_register_uri_scheme(context, kAssetScheme, on_request, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAssetScheme);
}

}  // namespace orvane
