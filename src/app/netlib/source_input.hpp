#pragma once
// The interface's description of a network source to test or to add, and the
// outcome of one connection test.
#include <cstdint>
#include <optional>
#include <string>

#include "core/wire/describe.hpp"

namespace larkspin::netlib {

struct NetworkSourceInput {
    std::string kind;      // "smb" or "webdav", compared exactly
    std::string name;
    std::string endpoint;  // the SMB server, or the WebDAV address
    std::string share;     // SMB only
    std::string root;      // the folder inside the source that becomes a library folder; "" for the top
    std::optional<std::string> username;
    std::optional<std::string> password;
    bool allow_plain_http = false;
};

constexpr auto describe(wire::Tag<NetworkSourceInput>) {
    using T = NetworkSourceInput;
    return wire::record<T>("NetworkSourceInput", wire::field("kind", &T::kind), wire::field("name", &T::name),
                           wire::field("endpoint", &T::endpoint), wire::field("share", &T::share).default_init(),
                           wire::field("root", &T::root).default_init(), wire::field("username", &T::username),
                           wire::field("password", &T::password),
                           wire::field("allowPlainHttp", &T::allow_plain_http).default_value(false));
}

// A success with the number of entries of the folder, or a failure code with the
// error's text (none for "plain-http").
struct ConnectionTest {
    bool ok = false;
    std::optional<std::string> code;
    std::optional<std::string> detail;
    std::optional<std::uint64_t> entries;
};

constexpr auto describe(wire::Tag<ConnectionTest>) {
    using T = ConnectionTest;
    return wire::record<T>("ConnectionTest", wire::field("ok", &T::ok), wire::field("code", &T::code),
                           wire::field("detail", &T::detail), wire::field("entries", &T::entries));
}

}  // namespace larkspin::netlib
