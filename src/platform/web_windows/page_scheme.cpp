/*
 * Serves the program's own scheme to web views: a request is checked, looked up among the
 * interface's assets, and goes back as a WebKit response or an error. The handler reads the shared
 * page source on each request, so it can be registered before the interface is linked and picks up
 * the link once it is set. Each request ends in exactly one of the two finishing helpers.
 */
#include "platform/web_windows/page_scheme.hpp"

#include <string>

#include "core/logging/log.hpp"
#include "platform/web_windows/log_target.hpp"
#include "platform/web_windows/webkit_library.hpp"
#include "platform/assets/asset_table.hpp"
#include "platform/assets/serve.hpp"

namespace larkspin::web_windows {

namespace {


void fail(WebKitURISchemeRequest* request, const char* why) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, why);
    wk().webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void finish(WebKitURISchemeRequest* request, assets::HttpResponse served) {
    // Taken before the body is moved out, since the moved-from string no longer has a dependable
    // size.
    const auto size = static_cast<gint64>(served.body.size());
    // The bytes are not copied: the string moves to the heap, the GBytes points into it, and the
    // free function deletes it when the last reference, by then the stream's, goes.
    auto* body = new std::string(std::move(served.body));
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                               [](gpointer data) { delete static_cast<std::string*>(data); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response = wk().webkit_uri_scheme_response_new(stream, size);
    g_object_unref(stream);
    wk().webkit_uri_scheme_response_set_status(response, served.status, nullptr);
    SoupMessageHeaders* headers = wk().soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : served.headers) {
        if (name == "Content-Type") {
            // WebKit takes the bare type here: `text/html; charset=utf-8` gives `text/html`, while
            // the full value still goes into the headers below. Without a `;`, find() returns npos
            // and the value stays whole.
            const std::string type(value.substr(0, value.find(';')));
            wk().webkit_uri_scheme_response_set_content_type(response, type.c_str());
        }
        wk().soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    wk().soup_message_headers_append(headers, "Cache-Control", "no-store");
    wk().soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    wk().soup_message_headers_append(headers, "Referrer-Policy", "no-referrer");
    wk().webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    wk().webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

void answer(WebKitURISchemeRequest* request, gpointer data) {
    const auto* source = static_cast<const PageSource*>(data);
    const char* method = wk().webkit_uri_scheme_request_get_http_method(request);
    if (method && std::string_view(method) != "GET") return fail(request, "pages are read with GET only");
    if (!source->link || !source->context || !source->context->assets)
        return fail(request, "the interface is not served yet");
    const std::string uri = wk().webkit_uri_scheme_request_get_uri(request);
    // The options point into the link, which is replaced only on the GTK thread, so it holds still
    // for the length of this call.
    assets::ServeOptions options{std::string(framework::kViewOrigin), &source->link->policy, source->link->amendment};
    auto served = assets::serve_interface_file(*source->context->assets, uri, options);
    // An error status is only logged here; the response still goes to the view with its body.
    if (served.status >= 400) log::warn(kLogTarget, "a window asked for a page the interface lacks", {{"uri", uri}});
    finish(request, std::move(served));
}

}  // namespace

void register_page_scheme(WebKitWebContext* web_context, PageSource* source) {
    const std::string scheme(framework::kViewScheme);
    wk().webkit_web_context_register_uri_scheme(web_context, scheme.c_str(), &answer, source, nullptr);
}

}  // namespace larkspin::web_windows
