/*
 * Builds an HTML response from a view of the page.
 */
#include "platform/runtime/loopback_response.hpp"

#include <string>

namespace larkspin::runtime::loopback {

namespace bhttp = boost::beast::http;

bhttp::response<bhttp::string_body> html_response(std::string_view body) {
    // Beast writes HTTP/1.1 as 11.
    bhttp::response<bhttp::string_body> response{bhttp::status::ok, 11};
    response.set(bhttp::field::content_type, "text/html; charset=utf-8");
    // Copied, so the view need not outlive the response.
    response.body() = std::string(body);
    return response;
}

}  // namespace larkspin::runtime::loopback
