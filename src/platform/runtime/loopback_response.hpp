#pragma once
// The page the program's small local HTTP listeners answer a browser with.
// Included only by the listeners' own sources (it brings in Beast).
#include <string_view>

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

namespace larkspin::runtime::loopback {

// Status 200 with `body` (UTF-8 HTML) as its content and one "Content-Type",
// "text/html; charset=utf-8", in place of the plain-text type Beast leaves.
boost::beast::http::response<boost::beast::http::string_body> html_response(std::string_view body);

}  // namespace larkspin::runtime::loopback
