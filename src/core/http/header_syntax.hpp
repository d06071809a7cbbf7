#pragma once
// What HTTP lets a request carry in its request line and head: a method and a
// header name are tokens; a header value holds no control byte but tab. A head
// that breaks these rules could smuggle extra lines into the request, so the
// client refuses it before anything is sent.
#include <string_view>

namespace larkspin::http {

// One or more of the token characters: letters, digits and !#$%&'*+-.^_`|~.
bool is_token(std::string_view text) noexcept;

// No byte below 32 other than tab, and no byte 127; bytes above 127 pass.
bool is_field_value(std::string_view text) noexcept;

}  // namespace larkspin::http
