/*
 * Serves the page's scheme from memory. Registration hands WebKit the handler together with the
 * policy text; on_request looks the path up, and finish wraps the bytes in a stream and a
 * response. Found files and the 404 go through the same path, so both carry the policy.
 */
#include "platform/gtk/asset_scheme.h"

#include <string_view>

#include "platform/shell/asset_lookup.h"

namespace orvane {
namespace {

// The stream neither copies nor frees `data`, and WebKit may read it after this returns. The bytes
// must therefore outlive the request, as a static literal does.
void finish(WebKitURISchemeRequest* request, const void* data, size_t size, int status, const char* mime,
            const std::string& policy) {
    GInputStream* stream = g_memory_input_stream_new_from_data(data, static_cast<gssize>(size), nullptr);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, mime);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Security-Policy", policy.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    // Drops only our own references; the request keeps what it still needs.
    g_object_unref(response);
    g_object_unref(stream);
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
    const std::string& policy = *static_cast<const std::string*>(data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    if (const EmbeddedAsset* asset = find_asset(path != nullptr ? path : "")) {
        finish(request, asset->begin, static_cast<size_t>(asset->end - asset->begin), 200,
               mime_type_for(asset->path), policy);
        return;
    }
    static constexpr std::string_view kNotFound = "Not Found";
    finish(request, kNotFound.data(), kNotFound.size(), 404, "text/plain", policy);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const std::string& media_origin) {
    // The policy is built once, in a heap string that belongs to the registration and is deleted
    // by the function passed with it.
    webkit_web_context_register_uri_scheme(context, kAssetScheme, on_request,
                                           new std::string(content_security_policy(media_origin)),
                                           [](gpointer data) { delete static_cast<std::string*>(data); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Secure keeps the scheme's content from being treated as mixed content; CORS-enabled lets it
    // take part in cross-origin requests.
    webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAssetScheme);
}

}  // namespace orvane
