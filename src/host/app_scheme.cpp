/*
 * Serves the embedded assets to WebKit under the program's own URI scheme. serve_app_scheme
 * registers answer as the handler with the asset table as its user data; WebKit then calls answer
 * for each request, which ends in either the asset's bytes or a not-found error. Only the table's
 * address is handed over, so the table must live as long as the context can make requests.
 */
#include "host/app_scheme.hpp"

#include <string>

#include "assets/resolve_asset.hpp"

namespace tolvane::host {
namespace {

void answer(WebKitURISchemeRequest* request, gpointer data) {
    const auto& assets = *static_cast<const assets::EmbeddedAssetTable*>(data);
    auto resolved = assets::resolve_asset(assets, webkit_uri_scheme_request_get_uri(request));
    if (!resolved) {
        GError* error =
            g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, resolved.error().c_str());
        // The call does not take over the error, so it is freed here.
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // WebKit may read the body after this function has returned, so the string moves to the heap
    // and is deleted by the GBytes free function when the last reference goes.
    auto* body = new std::string(std::move(resolved->bytes));
    const auto size = static_cast<gint64>(body->size());
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer owner) { delete static_cast<std::string*>(owner); },
        body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    // The stream holds its own reference, which keeps the body alive.
    g_bytes_unref(bytes);

    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, resolved->content_type.c_str());
    // Once headers are set, WebKit takes the type from them, so it goes there too.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", resolved->content_type.c_str());
    soup_message_headers_append(headers, "Access-Control-Allow-Origin",
                                std::string(assets::APP_LOCAL_ORIGIN).c_str());
    // This call takes ownership of the headers, so they are not released here, unlike the
    // response.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

}  // namespace

void serve_app_scheme(WebKitWebContext* context, const assets::EmbeddedAssetTable& assets) {
    const std::string scheme(assets::APP_LOCAL_SCHEME);
    // The const_cast only fits the table to the untyped user data; answer casts it back to const.
    // The null destroy callback leaves ownership with the caller.
    webkit_web_context_register_uri_scheme(
        context, scheme.c_str(), answer, const_cast<assets::EmbeddedAssetTable*>(&assets), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace tolvane::host
