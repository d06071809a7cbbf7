#pragma once
// A JSON request body with its Content-Type, as every companion-server request
// that sends one carries it.
#include <string>

#include "core/http/client.hpp"

namespace larkspin::remote {

inline void set_json_body(http::Request& request, std::string body) {
    request.headers.push_back({"Content-Type", "application/json"});
    request.body = std::move(body);
}

}  // namespace larkspin::remote
